// What the reports say about the machine: the kernel release in place of
// the Windows version, and a short processor description.
#pragma once

#include <string>

// The kernel release from uname read as major.minor.build ("6.1.0-13-amd64"
// gives 6, 1, 0). False, with zeros, when uname fails.
bool getWindowsVersion(unsigned& major, unsigned& minor, unsigned& build);
// Parses a release text the same way; exposed for tests.
void parseKernelRelease(const std::string& release, unsigned& major, unsigned& minor,
                        unsigned& build);

// "%s-%u-%u-%ld": machine name from uname, processor revision and level
// (model << 8 | stepping and family where the processor reports them, else
// 0), and the number of processors online.
std::string processorDescription();
