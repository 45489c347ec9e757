// The project file's place in a session: the output panel's choices that a
// project keeps, and the question before an exit would delete frames.
#pragma once

#include <string>
#include <vector>

#include "common/translation.h"
#include "project/project_file.h"
#include "render/output_panel.h"
#include "render/output_settings.h"

inline const char* const SaveBeforeExitQuestion = N_("关闭后导入的帧将被删除，是否保存工程？");
inline const char* const SaveBeforeOpenQuestion = N_("打开工程后当前导入的帧将丢失，是否先保存工程？");
inline const char* const SaveLabel = N_("保存");
inline const char* const DontSaveLabel = N_("不保存");
inline const char* const CancelLabel = N_("取消");

// The panel's choices as they stand: the size entry last accepted and its
// size, the loop, colour, uniformity and dither entries.
ProjectPanel projectPanelOf(const OutputSettings& output, int lastSizeEntry);

// Puts a project's panel choices into the output settings, as the panel's
// lists would: a custom size not in the list yet is added to it. The
// choice tells the window which size entry to show (and which it inserted).
SizeChoice applyProjectPanel(const ProjectPanel& panel, OutputSettings& output,
                             std::vector<std::string>& sizePresetList, int& lastSizeEntry);

enum class ExitAnswer { Save, DontSave, Cancel };

// Whether closing now needs the question: the list holds frames whose files
// live only in the WorkFolder.
bool exitNeedsSaveQuestion(const FrameList& frames, const std::string& workFolder);
// Asks `question` with 保存 / 不保存 / 取消 through the message service; a
// box closed without a choice counts as 取消.
ExitAnswer askSaveFirst(const char* question);
// The question before an exit: SaveBeforeExitQuestion.
ExitAnswer askSaveBeforeExit();
