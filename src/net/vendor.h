// The vendor's web site: its address (a setting; empty means there is no
// vendor server and every network feature does nothing) and the addresses
// of the pages and services on it.
#pragma once

#include <string>

// The program version the reports and the update check carry (the
// project's version number, given by the build), as "%0.1f" gives it in
// the C locale ("6.2"), whatever locale the windows set.
std::string programVersionText();

// Paths on the vendor's site, relative to its address.
namespace vendor_paths {
inline const char* const ErrorReport = "/report_error.asp";
inline const char* const UpdateCheck = "/check_update.asp";
inline const char* const UpdatePage = "/download.asp";
inline const char* const CrashPage = "/app_crash.asp";
}  // namespace vendor_paths

// Sets the vendor's address (Settings::vendorUrl), without a trailing "/".
// Also hands it to the crash handler.
void setVendorUrl(const std::string& url);
std::string vendorUrl();
// The vendor's address followed by `pathAndQuery`; empty without a vendor.
std::string vendorAddress(const std::string& pathAndQuery);
