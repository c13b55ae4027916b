// One window object on the scripted platform for the fuzz targets of the program's own readers,
// made once per process in a temporary installation; the recorded boxes are dropped after each
// input so that memory stays flat.
#pragma once

#include "tests/support/fixture.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace corvane::fuzz {

test::FormFixture& form_fixture();
// Forgets what the scripted platform recorded for the last input.
void forget_recordings();
// False for a settings text that would make the program create directories outside the
// installation (an absolute path or ".." in a value): such inputs are passed over.
bool stays_in_installation(const std::uint8_t* data, std::size_t size);

} // namespace corvane::fuzz
