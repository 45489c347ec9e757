// Every user preference, loaded once at start-up and written back as the
// user changes it. The registry values keep the names of the settings store.
#pragma once

#include <string>

struct OutputSettings;

struct Settings {
  std::string imageFolder;    // file_dlg_choose_image
  std::string gifSaveFolder;  // file_dlg_choose_save_gif
  std::string mp4SaveFolder;  // file_dlg_choose_save_mp4
  std::string logoFolder;     // file_dlg_choose_logo
  std::string importFolder;   // file_dlg_choose_import_file
  float defaultFrameDelay = 0.2f;  // gif_default_frame_delay
  std::string defaultFrameDelayText = "0.2";
  int defaultFileNameMode = 0;     // gif_default_file_name: 0 empty, 1 time, 2 first image
  int h264Profile = 2;             // h264_profile: 0 baseline, 1 main, else high
  int closeButtonAction = 0;       // click_close_button_status: 0 exit, else hide
  int mp4SaveQuality = 2;          // mp4_save_quality, 1..4
  int gifCompletedAlert = 1;       // gif_completed_alert
  int mp4CompletedAlert = 1;       // mp4_completed_alert
  // The GIF's size target beside the output settings: "不超过 … MB".
  int gifMaxSizeOn = 0;             // gif_max_size_on
  std::string gifMaxSizeText = "10";  // gif_max_size_mb, megabytes as typed
  // vendor_url (PELORIN_GIF_VENDOR_URL overrides). Empty: no vendor server
  // is configured and every network feature does nothing.
  std::string vendorUrl;
  // Where the vendor's host is reached when its name cannot be resolved: a
  // domain suffix (".example.com", vendor_domain_suffix, overridden by
  // PELORIN_GIF_VENDOR_DOMAIN_SUFFIX) and a dotted IPv4 address
  // (vendor_ipv4_address, PELORIN_GIF_VENDOR_IPV4). Either empty: no fallback.
  std::string vendorDomainSuffix;
  std::string vendorFallbackAddress;
};

// The recorder's own options, loaded the first time the recorder opens.
struct RecordingOptions {
  int recordFileFormat = 0;                // screen_record_file_format: 0 JPG, else PNG
  int recordJpegQuality = 90;              // screen_record_jpg_compression_quality
  int recordMousePointer = 0;              // screen_record_save_mouse_pointer
  int recordHideCaptionWhenMaximized = 1;  // screen_record_maximized_hide_caption
};

// The registry value names.
namespace settings_names {
inline const char* const ImageFolder = "file_dlg_choose_image";
inline const char* const GifSaveFolder = "file_dlg_choose_save_gif";
inline const char* const Mp4SaveFolder = "file_dlg_choose_save_mp4";
inline const char* const LogoFolder = "file_dlg_choose_logo";
inline const char* const ImportFolder = "file_dlg_choose_import_file";
inline const char* const BackgroundFill = "gif_bg_fill_color";
inline const char* const DefaultFrameDelay = "gif_default_frame_delay";
inline const char* const DefaultFileName = "gif_default_file_name";
inline const char* const MarginCenterBottom = "watermark_margin_center_bottom";
inline const char* const MarginLeft = "watermark_margin_left";
inline const char* const MarginRight = "watermark_margin_right";
inline const char* const MarginTop = "watermark_margin_top";
inline const char* const MarginBottom = "watermark_margin_bottom";
inline const char* const H264Profile = "h264_profile";
inline const char* const CloseButtonStatus = "click_close_button_status";
inline const char* const Mp4SaveQuality = "mp4_save_quality";
inline const char* const GifCompletedAlert = "gif_completed_alert";
inline const char* const Mp4CompletedAlert = "mp4_completed_alert";
inline const char* const GifMaxSizeOn = "gif_max_size_on";
inline const char* const GifMaxSizeText = "gif_max_size_mb";
inline const char* const RecordFileFormat = "screen_record_file_format";
inline const char* const RecordJpegQuality = "screen_record_jpg_compression_quality";
inline const char* const RecordMousePointer = "screen_record_save_mouse_pointer";
inline const char* const RecordHideCaption = "screen_record_maximized_hide_caption";
inline const char* const VendorUrl = "vendor_url";
inline const char* const VendorDomainSuffix = "vendor_domain_suffix";
inline const char* const VendorIpv4Address = "vendor_ipv4_address";
}  // namespace settings_names

inline constexpr float DefaultMarginCenterBottom = 0.15001f;
inline constexpr float DefaultMargin = 0.06001f;

// Loads every value in the store's order, writing defaults back where the
// store says so. Uses appPaths() for the program and desktop folders. The
// background mode and caption margins go into `output`.
void loadSettings(Settings& settings, OutputSettings& output);
// The same for a caller that only needs the values (the command-line tool's
// gif and mp4 commands): defaults are written back as at start-up.
Settings loadSettingsQuietly(OutputSettings& output);

// The three vendor values alone (they need no folders), each from its
// environment variable when that is set, else from the store. A suffix that
// does not begin with "." or an address that is not dotted IPv4 counts as
// absent.
void loadVendorSettings(Settings& settings);
// ".domain": a dot, then a name without blanks, "/" or ":".
bool isVendorDomainSuffix(const std::string& text);
// Four decimal numbers from 0 to 255 joined by dots ("203.0.113.7").
bool isDottedIpv4(const std::string& text);

// Sets the background mode and derives the colour handed to the library.
void applyBackgroundFill(OutputSettings& output, int mode);

// A stored margin integer n as the fraction n / 10000 + 0.000001, or the
// default when n is not above 0 or the fraction is not below 0.5.
float marginFromStored(int stored, float defaultMargin);
// A margin fraction as stored: f x 10000 truncated towards zero.
int marginToStored(float fraction);

// Called by the orderly exit: the five folders and the MP4 quality.
void saveExitSettings(const Settings& settings);

// Writes the GIF size target (both values) to the store at once.
void saveGifMaxSize(const Settings& settings);
// The size target in bytes, or -1 when it is off or not a size.
long long gifMaxSizeBytes(const Settings& settings);

// Loads the recorder's four values, writing each absent one with its default.
RecordingOptions loadRecordingOptions();
// The recorder's values as stored, without writing anything.
RecordingOptions peekRecordingOptions();
