// Command identifiers of the main window: toolbar buttons, the frame list's
// pop-up menus, the delay menus, the settings menu, the controls of the three
// settings groups and the tray menu. Every window finds its handler by these
// numbers through one table (MainWindow::setCommandHandler / runCommand).
#pragma once

namespace cmd {

// Toolbar.
inline constexpr int AddImages = 35100;        // "添加图片"
inline constexpr int RemoveImages = 35102;     // "移除图片"
inline constexpr int MoveLeft = 35103;         // "向左移动", Ctrl+Left
inline constexpr int MoveRight = 35104;        // "向右移动", Ctrl+Up/Right/Down
inline constexpr int ImportFile = 35105;       // "导入文件"
inline constexpr int Preview = 35106;          // "动画预览"
inline constexpr int ExportGif = 35107;        // "生成动图"
inline constexpr int ExportMp4 = 35108;        // "生成视频"
inline constexpr int DesktopShortcut = 35109;  // "快捷方式"
inline constexpr int HomePage = 35110;         // "官方网站"
inline constexpr int About = 35111;            // "关于软件"
inline constexpr int Guide = 35112;            // "使用指南"
inline constexpr int SettingsMenu = 35114;     // "软件设置" (drop-down)
inline constexpr int ScreenRecorder = 35116;   // "屏幕录制"

// Frame list pop-up menu.
inline constexpr int MenuAddImages = 35210;      // "添加图片"
inline constexpr int MenuRemoveSelected = 35211; // "移除选中"
inline constexpr int RemoveAll = 35212;          // "移除全部\tCtrl+D"
inline constexpr int RemoveOdd = 35213;          // "移除图片1, 3, 5, 7, 9, ..."
inline constexpr int RemoveEven = 35214;         // "移除图片2, 4, 6, 8, 10, ..."
inline constexpr int AddTransitions1 = 35215;    // "加 1 帧" .. 35223 "加 9 帧"
inline constexpr int AddTransitions9 = 35223;
inline constexpr int RemoveTransitions = 35224;  // "删除所有过渡动画"
inline constexpr int CaptionsTopLeft = 35225;    // "文字全部排列到左侧上方 ↖" .. 35229
inline constexpr int CaptionsCentreBottom = 35229;
inline constexpr int MenuInsertImages = 35231;   // "插入图片"
// Undo and redo (Ctrl+Z; Ctrl+Y, Ctrl+Shift+Z) and the "编辑" sub-menu.
inline constexpr int Undo = 35240;                   // "撤销 <step>"
inline constexpr int Redo = 35241;                   // "重做 <step>"
inline constexpr int ReverseFrames = 35242;          // "倒序"
inline constexpr int YoyoFrames = 35243;             // "往返"
inline constexpr int RemoveDuplicateFrames = 35244;  // "删除重复帧..."
inline constexpr int ReduceFrameRate = 35245;        // "降低帧率..."
inline constexpr int CropFrames = 35246;             // "裁剪..."

// Delay menu (shared by the four delay sub-menus) and the quick delay menu.
inline constexpr int Delay01 = 35310;        // "0.1秒" .. 35318 "5.0秒"
inline constexpr int Delay50 = 35318;
inline constexpr int DelayOther = 35319;     // "其它..."
inline constexpr int QuickDelayShown = 35320;  // the quick menu's line showing the delay
inline constexpr int DelayPlus001 = 35321;   // "+0.01秒" .. 35327 "+1.00秒"
inline constexpr int DelayPlus100 = 35327;
inline constexpr int DelayMinus001 = 35328;  // "-0.01秒" .. 35334 "-1.00秒"
inline constexpr int DelayMinus100 = 35334;

// Settings menu.
inline constexpr int FileNameBlank = 35700;       // "空白"
inline constexpr int FileNameTime = 35701;        // "当前时间"
inline constexpr int FileNameFirstImage = 35702;  // "第一张图片的文件名"
inline constexpr int FillTransparent = 35703;     // "透明"
inline constexpr int FillTransparentForced = 35704;  // "透明 - 强制去重影"
inline constexpr int FillWhite = 35705;           // "白色"
inline constexpr int FillBlack = 35706;           // "黑色"
inline constexpr int DefaultDelay01 = 35707;      // "0.1秒"
inline constexpr int DefaultDelay02 = 35708;      // "0.2秒"
inline constexpr int DefaultDelay03 = 35709;      // "0.3秒"
inline constexpr int DefaultDelayCustom = 35710;  // "%0.2f秒" of another value
inline constexpr int DefaultDelayOther = 35711;   // "其它..."
inline constexpr int GifCompletedAlert = 35712;   // "gif制作完成后弹出提示框"
inline constexpr int Mp4CompletedAlert = 35713;   // "mp4制作完成后弹出提示框"
inline constexpr int CloseExits = 35714;          // "退出程序"
inline constexpr int CloseHidesToTray = 35715;    // "窗口隐藏到系统托盘中"
inline constexpr int ProfileBaseline = 35716;     // "Baseline - 基本画质"
inline constexpr int ProfileMain = 35717;         // "Main - 主流画质"
inline constexpr int ProfileHigh = 35718;         // "High - 高级画质"
inline constexpr int CaptionMargins = 35719;      // "【加文字】边距设置"
inline constexpr int SaveProject = 35730;         // "保存工程…"
inline constexpr int OpenProject = 35731;         // "打开工程…"
inline constexpr int LanguageSystem = 35740;      // "跟随系统" of "语言"
inline constexpr int LanguageChinese = 35741;     // "中文"
inline constexpr int LanguageEnglish = 35742;     // "English"

// Controls of the main window.
inline constexpr int FrameListView = 36100;
inline constexpr int EmptyListHint = 36101;
inline constexpr int CaptionGroup = 36102;
inline constexpr int LogoGroup = 36103;
inline constexpr int OutputGroup = 36105;
inline constexpr int CaptionPanel = 36106;
inline constexpr int LogoPanel = 36107;
inline constexpr int OutputPanel = 36108;
inline constexpr int CaptionCheck = 36109;     // "加文字"
inline constexpr int CaptionPosition = 36110;
inline constexpr int CaptionFont = 36111;
inline constexpr int CaptionFontSize = 36112;
inline constexpr int CaptionColour = 36113;
inline constexpr int CaptionText = 36114;
inline constexpr int CaptionSample = 36115;    // "文字示例"
inline constexpr int LogoCheck = 36116;        // "加图标"
inline constexpr int LogoPosition = 36117;
inline constexpr int LogoPath = 36118;
inline constexpr int LogoChoose = 36119;       // "选择..."
inline constexpr int LogoHelp = 36120;         // "?"
inline constexpr int OutputSize = 36121;       // sizes, last entry "自定义..."
inline constexpr int OutputLoop = 36122;
inline constexpr int OutputColours = 36123;
inline constexpr int ColoursHelp = 36124;
inline constexpr int OutputUniformity = 36125;
inline constexpr int UniformityHelp = 36126;
inline constexpr int OutputDither = 36127;
inline constexpr int ExportGifButton = 36128;  // "生成gif动态图"

// Tray icon.
inline constexpr int TrayCallback = 36200;
inline constexpr int TrayShowWindow = 36202;  // "显示主窗口"
inline constexpr int TrayExit = 36203;        // "退出"

}  // namespace cmd
