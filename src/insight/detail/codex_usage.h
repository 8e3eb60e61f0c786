#pragma once
#include "insight/rfc3339.h"
#include "insight/usage_records.h"

namespace quorvane::insight::detail {

// The Codex token counts of the session logs written at or after `cutoff`, read afresh.
UsageTotals compute_codex_usage(UtcInstant cutoff);

}  // namespace quorvane::insight::detail
