// pelorin-gif-cli webp: image files in, one animated WebP out, with the frames the
// gif command would make.
#include "cli/animation_command.h"
#include "cli/command.h"
#include "common/translation.h"

namespace {

int runWebPCommand(const std::vector<std::string>& args) {
  return runAnimationCommand("webp", AnimationFormat::WebP, args);
}

std::string webpUsage() { return animationUsage(AnimationFormat::WebP); }

const CliCommandRegistration registration{
    {"webp", N_("an animated WebP from image files"), webpUsage, runWebPCommand}};

}  // namespace
