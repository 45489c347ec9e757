// What a small fixed-size dialog asks of the window manager: a frame that
// can be moved (and closed, with a close box) but offers no minimise or
// maximise box. Qt's own hints for a dialog without a close box leave every
// function to the window manager, so these are written here.
#pragma once

class QWidget;

// Sets the X11 frame hints of `dialog` (a top-level window); does nothing on
// other platforms. Call it after the window flags are final.
void askFixedDialogFrame(QWidget& dialog, bool closeBox);

// A frame the window manager neither moves nor sizes (a window whose place
// must hold still for a while); it can still be closed. Qt writes its own
// hints again the next time the window's flags change. Without a title the
// frame stays as bare as a frameless window's.
void askFrameHeldInPlace(QWidget& window, bool withTitle);
