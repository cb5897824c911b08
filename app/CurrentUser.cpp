/*
 * Defines the global user name, empty until a login sets it.
 */
#include "app/CurrentUser.h"

QString currentUserName;
