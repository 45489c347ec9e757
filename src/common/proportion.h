// The aspect lock shared by the video import and the custom output size:
// the other side of a picture for a typed width or height.
#pragma once

// Rounded as the dialogs do (a remainder of exactly 0.5 rounds down), never
// below 1.
int heightForWidth(int videoWidth, int videoHeight, int width);
int widthForHeight(int videoWidth, int videoHeight, int height);
