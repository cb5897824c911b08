#!/usr/bin/python3
# A real SMTP server on 127.0.0.1 for the tests: plain, STARTTLS or implicit TLS,
# with or without a login. Each accepted mail is parsed with Python's own e-mail
# package and stored as NNNN.json in the mail folder, so tests check what a real
# mail reader sees. Prints "listening <port>" when ready; stop it with SIGTERM.
import argparse, base64, email, email.policy, json, logging, os, socket, ssl, time, warnings
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Counts:
    def __init__(self, path):
        self.path = path
        self.values = {"connections": 0, "logins": 0}
        self.save()

    def add(self, key):
        self.values[key] += 1
        self.save()

    def reset(self):
        self.values = dict.fromkeys(self.values, 0)
        self.save()

    def save(self):
        if not self.path:
            return
        with open(self.path + ".tmp", "w") as f:
            json.dump(self.values, f)
        os.replace(self.path + ".tmp", self.path)


class CountingController(Controller):
    # aiosmtpd makes one SMTP object per connection it takes.
    def __init__(self, counts, *args, **kwargs):
        self.counts = counts
        super().__init__(*args, **kwargs)

    def factory(self):
        self.counts.add("connections")
        return super().factory()


class Saver:
    def __init__(self, folder, fail_first):
        self.folder = folder
        self.fail_first = fail_first
        self.count = 0
        os.makedirs(folder, exist_ok=True)

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        if self.count <= self.fail_first:
            return "451 4.3.0 Try again later"
        msg = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        body = msg.get_body(preferencelist=("plain",))
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            "authenticated": bool(session.authenticated),
            "mechanism": getattr(session, "velkor_mechanism", ""),
            "from": str(msg["From"]),
            "to": [str(a) for a in msg["To"].addresses] if msg["To"] else [],
            "subject": str(msg["Subject"]),
            "body": body.get_content() if body is not None else None,
            "attachments": [
                {"filename": part.get_filename(), "content_type": part.get_content_type(),
                 "data": base64.b64encode(part.get_payload(decode=True)).decode()}
                for part in msg.iter_attachments()],
        }
        name = os.path.join(self.folder, f"{len(os.listdir(self.folder)):04d}")
        with open(name + ".tmp", "w") as f:
            json.dump(record, f)
        os.rename(name + ".tmp", name + ".json")
        return "250 Message accepted for delivery"


def make_authenticator(user, password, counts):
    def authenticator(server, session, envelope, mechanism, auth_data):
        counts.add("logins")
        session.velkor_mechanism = mechanism
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == user.encode()
              and auth_data.password == password.encode())
        return AuthResult(success=ok, handled=False)
    return authenticator


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# aiosmtpd's advice on TLS and its deprecations would only clutter the test output.
warnings.simplefilter("ignore")
logging.getLogger("mail.log").setLevel(logging.ERROR)

ap = argparse.ArgumentParser()
ap.add_argument("--mode", choices=["plain", "starttls", "smtps"], default="plain")
ap.add_argument("--cert")
ap.add_argument("--key")
ap.add_argument("--auth", help="user:password the server accepts")
ap.add_argument("--auth-optional", action="store_true", help="offer the login without requiring it")
ap.add_argument("--fail-first", type=int, default=0, help="refuse this many mails first")
ap.add_argument("--maildir", required=True)
ap.add_argument("--counts", help="JSON file of the connections and logins so far")
a = ap.parse_args()
counts = Counts(a.counts)

kw = {}
ctx = None
if a.mode != "plain":
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(a.cert, a.key)
if a.mode == "starttls":
    kw.update(tls_context=ctx, require_starttls=True)
if a.auth:
    user, password = a.auth.split(":", 1)
    # aiosmtpd does not count implicit TLS as TLS, so only STARTTLS can insist on it.
    kw.update(authenticator=make_authenticator(user, password, counts), auth_required=not a.auth_optional,
              auth_require_tls=(a.mode == "starttls"))
port = free_port()
ctl = CountingController(counts, Saver(a.maildir, a.fail_first), hostname="127.0.0.1", port=port,
                         ssl_context=ctx if a.mode == "smtps" else None, **kw)
ctl.start()
# The controller's own probe of its listening socket is no client's connection.
counts.reset()
print(f"listening {port}", flush=True)
while True:
    time.sleep(3600)
