// Drop-down lists that stay open after the click that opened them, however
// long its press, as the desktop's own lists do. Qt closes an open list on
// a release outside it once its double-click time has passed since the
// list opened: a press held a little longer than a quick click (a slow
// hand, a busy machine) opened the list and closed it again at once, so the
// click seemed to do nothing.
#pragma once

// From now on every drop-down list of the application, those made later
// too, opens below its box (above when there is no room), and the release
// of the press that opened it, over the box, leaves it open. Called once,
// after the application object is made and before the first window.
void keepEveryListOpenAfterClick();
