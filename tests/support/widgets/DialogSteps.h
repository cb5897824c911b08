#pragma once

#include <functional>

class QDialog;

// Steps of a test that drives a modal dialog: each is queued before the call that
// runs the dialog's modal loop and runs inside it.
namespace DialogSteps {

// Runs `step` once `dialog` runs its modal loop, then closes it if the step did not
// (a failed check returns early), so a failure never leaves a test waiting.
void whileOpen(QDialog &dialog, std::function<void()> step);

// Runs `step` once a step of `dialog` has opened a nested dialog (a child of
// `dialog`), then closes any nested dialog still open, leaving `dialog` open.
void whenNestedOpens(QDialog &dialog, std::function<void()> step);

} // namespace DialogSteps
