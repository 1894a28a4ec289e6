// Helpers shared by the fuzzers: the input written to a file of this process (the readers take file names), and
// one module driven through its function table the way a host reads a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "container/module_interface.h"

namespace qva::fuzz {

// Writes the bytes to this process's scratch file with the given name ending (".srt") and returns its name.
std::u16string WriteScratchFile(const uint8_t* data, size_t size, const std::string& ending);

// Opens the file with the module, selects title 0, activates the first streams of every kind and reads every
// block, up to a bound; `configure` may set options on the open container first. The host's choices are taken
// from `input` (the fuzzer's input): the block buffer grows on request, though not always as it says (it may
// answer 0 without growing, grow less than asked, or refuse); reading sometimes seeks a stream or reads one
// stream alone; and every query is asked before and after the title is selected and once while reading. Every
// result is accepted: only crashes, hangs and sanitizer reports are faults.
using Configure = std::function<void(const ModuleFunctionTable&, ModuleHandle)>;
void ReadEveryBlock(const ModuleDescriptor& module, const std::u16string& name, std::span<const uint8_t> input,
                    const Configure& configure = {});

}  // namespace qva::fuzz
