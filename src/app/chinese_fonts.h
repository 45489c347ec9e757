// Whether an installed font can draw the Chinese texts, and the notice shown
// once when the Chinese language is chosen and none can (the texts would be
// drawn as boxes). The notice is in both languages: its Chinese half may be
// unreadable on such a machine.
#pragma once

#include "common/translation.h"

// True when fontconfig lists a font that covers Simplified Chinese.
bool hasChineseFont();

namespace settings_names {
inline const char* const ChineseFontNoticeShown = "chinese_font_notice_shown";
}

inline const char* const ChineseFontMissing = N_(
    "No installed font can show Chinese text. Please install a Chinese font package:\n"
    "sudo apt install fonts-noto-cjk (or fonts-wqy-zenhei)\n\n"
    "没有能显示中文的字体，请安装中文字体软件包：\n"
    "sudo apt install fonts-noto-cjk（或 fonts-wqy-zenhei）");

// Shows ChineseFontMissing when no font draws Chinese and it was not shown
// before (the settings store remembers it); true when it was shown.
bool noticeMissingChineseFont();
