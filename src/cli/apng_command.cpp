// pelorin-gif-cli apng: image files in, one APNG out, with the frames the
// gif command would make.
#include "cli/animation_command.h"
#include "cli/command.h"
#include "common/translation.h"

namespace {

int runApngCommand(const std::vector<std::string>& args) {
  return runAnimationCommand("apng", AnimationFormat::Apng, args);
}

std::string apngUsage() { return animationUsage(AnimationFormat::Apng); }

const CliCommandRegistration registration{
    {"apng", N_("an animated PNG (APNG) from image files"), apngUsage, runApngCommand}};

}  // namespace
