#pragma once

#include <QString>

// The name the start-up login accepted, written once before the main window is built.
extern QString currentUserName;
