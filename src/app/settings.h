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
  int defaultFileNameMode = 0;     // gif_default_file_name
  int h264Profile = 2;             // h264_profile: 0 baseline, 1 main, else high
  int closeButtonAction = 0;       // click_close_button_status
  int mp4SaveQuality = 2;          // mp4_save_quality, 1..4
  int gifCompletedAlert = 1;       // gif_completed_alert
  int mp4CompletedAlert = 1;       // mp4_completed_alert
  int recordFileFormat = 0;        // screen_record_file_format
  int recordJpegQuality = 90;      // screen_record_jpg_compression_quality
  int recordMousePointer = 0;      // screen_record_save_mouse_pointer
  int recordHideCaptionWhenMaximized = 1;  // screen_record_maximized_hide_caption
  std::string vendorUrl;           // vendor_url (PELORIN_GIF_VENDOR_URL overrides)
};

// Loads every value (writing defaults back where the store says so). The
// background mode and caption margins go into `output`.
void loadSettings(Settings& settings, OutputSettings& output);
