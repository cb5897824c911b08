#pragma once

#include <functional>

class QDialog;
class QWidget;

// Steps of a test that drives a modal dialog: each is queued before the call that
// runs the dialog's modal loop and runs inside it.
namespace DialogSteps {

// Runs `step` once `dialog` runs its modal loop, then closes it if the step did not
// (a failed check returns early), so a failure never leaves a test waiting.
void whileOpen(QDialog &dialog, std::function<void()> step);

// Runs `step` once a step of `dialog` has opened a nested dialog (a child of
// `dialog`), then closes any nested dialog still open, leaving `dialog` open.
void whenNestedOpens(QDialog &dialog, std::function<void()> step);

// Runs `step` on the next dialog of class `className` (or a subclass) to be shown,
// whoever opens it and however deep, inside its loop once it runs; then closes it if
// the step did not. For dialogs a test cannot reach before they open.
void whenShown(const char *className, std::function<void(QDialog &)> step);

// Triggers the print preview's action `name` ("print", "savePdf") and returns once
// the print or save it started has ended, its pieces run by the event loop; false
// when it did not end within the print's wait limit.
bool runPreviewAction(QDialog &preview, const char *name);

} // namespace DialogSteps
