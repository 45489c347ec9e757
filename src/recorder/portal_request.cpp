/*
 * Helpers for calling the desktop portal over sd-bus: a caller draws a token, derives the request
 * object's path from it before any call is made, and appends options to an array it has already
 * opened.
 */
#include "recorder/portal_request.h"

#include <systemd/sd-bus.h>
#include <unistd.h>

#include <atomic>

std::string nextPortalToken() {
  static std::atomic<int> counter{0};
  return "pelorin" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

std::string portalRequestPath(sd_bus* bus, const std::string& token) {
  const char* unique = nullptr;
  sd_bus_get_unique_name(bus, &unique);
  // Skips the leading colon of the unique name, so ":1.42" gives "1_42" and the path ends in
  // "/request/1_42/" plus the token.
  std::string sender = unique ? unique + 1 : "";
  for (char& c : sender)
    if (c == '.') c = '_';
  return std::string(PortalObjectPath) + "/request/" + sender + "/" + token;
}

void addPortalString(sd_bus_message* m, const char* key, const std::string& value) {
  sd_bus_message_append(m, "{sv}", key, "s", value.c_str());
}

void addPortalUint(sd_bus_message* m, const char* key, unsigned value) {
  sd_bus_message_append(m, "{sv}", key, "u", value);
}

void addPortalBool(sd_bus_message* m, const char* key, bool value) {
  // Variable arguments carry a 'b' as an int.
  sd_bus_message_append(m, "{sv}", key, "b", static_cast<int>(value));
}

unsigned portalUintProperty(sd_bus* bus, const char* interface, const char* name, unsigned fallback) {
  unsigned value = fallback;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  if (sd_bus_get_property_trivial(bus, PortalName, PortalObjectPath, interface, name, &error, 'u', &value) < 0)
    value = fallback;
  sd_bus_error_free(&error);
  return value;
}
