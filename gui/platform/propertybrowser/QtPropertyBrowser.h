#pragma once

// Our own property-browser layer: a tree of named, typed properties with editors,
// for the station's property panels. It provides a QVariant property manager
// (QtVariantPropertyManager) with text, integer, double, boolean, colour, font,
// enumeration and group types and the virtual hooks through which a subclass adds a
// type of its own; a two-column tree browser (QtTreePropertyBrowser) that keeps its
// rows and open editors in step with the managers it shows (also while a manager's
// signals are blocked), colours rows, folds them, and hands out each row's
// QTreeWidgetItem so callers can make a row fixed or hatch it; and an editor factory
// (QtVariantEditorFactory) whose check-box editor QtBoolEdit reports the user's
// clicks as clicked() and never a value set by the program. Clearing a manager
// removes its rows at once and hides their editors (deleted when control returns to
// the event loop), and the "readOnly" attribute makes a text property read-only. It
// does not provide other browser layouts (group boxes, buttons), other property
// types (dates, sizes, rectangles, key sequences, flags, cursors, ...), per-type
// managers, enabling or disabling of single properties, tooltips or status tips of
// properties, or any compatibility with another kit's headers beyond the class and
// function names the panels call. Colour and font dialogs are asked through Prompt.

#include "gui/platform/propertybrowser/QtBoolEdit.h"
#include "gui/platform/propertybrowser/QtBrowserItem.h"
#include "gui/platform/propertybrowser/QtPickerEdit.h"
#include "gui/platform/propertybrowser/QtProperty.h"
#include "gui/platform/propertybrowser/QtTreePropertyBrowser.h"
#include "gui/platform/propertybrowser/QtVariantEditorFactory.h"
#include "gui/platform/propertybrowser/QtVariantProperty.h"
#include "gui/platform/propertybrowser/QtVariantPropertyManager.h"
