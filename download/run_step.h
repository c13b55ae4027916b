// The download run's error guard: every statement of the run goes through it, so that an error is
// logged and the run goes on with its next statement.
#pragma once

#include "form/form1.h"

#include <functional>

namespace corvane {

// Runs one statement of the download run. An error raised in it is logged with the run's error
// line, counted as a failure of the run, and passed over; when it came from a called procedure, the
// rest of that procedure is skipped. Returns false when the statement failed. The failure is counted
// under the kind given (a named file by its words, e.g. "the master file").
bool run_step(Form1& form, const std::function<void()>& statement,
              Form1::FailureKind kind = Form1::FailureKind::Other, const std::string& named_file = "");

} // namespace corvane
