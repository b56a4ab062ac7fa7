// A prompt hook that answers from a script and records what was asked, for tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/window_system.h"

// Each prompt is appended to `asked` and answered with the front of `answers` (answer, chosen
// path for a file dialog), which is then dropped; with no answers left a prompt gets 0.
inline PromptHook ScriptedPromptHook(std::vector<Prompt>& asked,
                                     std::vector<std::pair<int, std::string>>& answers) {
  return [&asked, &answers](Prompt& p) {
    asked.push_back(p);
    if (answers.empty()) return 0;
    auto [answer, path] = answers.front();
    answers.erase(answers.begin());
    if (!path.empty()) p.path = path;
    return answer;
  };
}
