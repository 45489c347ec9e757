// What every call to the desktop portal shares: its names on the session
// bus, and the request object its answer comes on.
#pragma once

#include <string>

struct sd_bus;
struct sd_bus_message;

inline const char* const PortalName = "org.freedesktop.portal.Desktop";
inline const char* const PortalObjectPath = "/org/freedesktop/portal/desktop";
inline const char* const PortalRequestInterface = "org.freedesktop.portal.Request";
inline const char* const PortalSessionInterface = "org.freedesktop.portal.Session";

// A handle token no other call of this process has used.
std::string nextPortalToken();

// The request object the portal answers on: the caller's unique name with
// its dots as underscores, and the handle token.
std::string portalRequestPath(sd_bus* bus, const std::string& token);

// a{sv} entries written into an open array.
void addPortalString(sd_bus_message* m, const char* key, const std::string& value);
void addPortalUint(sd_bus_message* m, const char* key, unsigned value);
void addPortalBool(sd_bus_message* m, const char* key, bool value);

// The unsigned property `name` of `interface`, or `fallback` when the portal
// does not offer it.
unsigned portalUintProperty(sd_bus* bus, const char* interface, const char* name, unsigned fallback);
