#pragma once
// The prompt service of the fuzz targets: every box is answered Ok at once, never shown.

#include "common/Prompts.h"

namespace duvo::fuzz {

class QuietPrompts final : public Prompts {
public:
    PromptAnswer ask(const PromptRequest &) override
    {
        PromptAnswer a;
        a.button = Ok;
        return a;
    }
};

} // namespace duvo::fuzz
