// Turns the operator's guide (Markdown) into the PDF that the Help menu opens:
//   velkor-helpdoc <guide.md> <output.pdf>
// Laid out on A4 with Qt's own text layout, so the build needs no document
// converter. Runs on the offscreen platform; exits with 1 when it cannot read the
// guide or write the PDF.
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    QTextStream err(stderr);
    if (args.size() != 3) {
        err << "usage: velkor-helpdoc <guide.md> <output.pdf>\n";
        return 1;
    }
    QFile source(args.at(1));
    if (!source.open(QIODevice::ReadOnly | QIODevice::Text)) {
        err << "cannot read " << args.at(1) << ": " << source.errorString() << '\n';
        return 1;
    }
    QTextDocument document;
    document.setMarkdown(QString::fromUtf8(source.readAll()));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(10);
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QStringLiteral("table { border-collapse: collapse; } td, th { padding: 3px; }"));

    // Written whole or not at all: a half-written guide never replaces a good one.
    QSaveFile output(args.at(2));
    if (!output.open(QIODevice::WriteOnly)) {
        err << "cannot write " << args.at(2) << ": " << output.errorString() << '\n';
        return 1;
    }
    {
        QPdfWriter pdf(&output);
        pdf.setTitle(QStringLiteral("Velkor Palisor operator's guide"));
        pdf.setCreator(QStringLiteral("Velkor Palisor"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                                      QPageLayout::Millimeter));
        document.print(&pdf);
    }
    if (!output.commit()) {
        err << "cannot write " << args.at(2) << ": " << output.errorString() << '\n';
        return 1;
    }
    return 0;
}
