// demo-render --jobs: a video rendered as a set of parts on this machine, several at a time, then
// joined: the same files and checks as on a farm, with one progress line for the whole.
#pragma once

#include "app/render_plan.h"
#include "app/render_set.h"

// Renders the parts of set that are missing or at fault, plan.jobs at a time (each a demo-render
// of its own, logging into the folder of parts), tries a part that fails or shows no progress for
// plan.stallSeconds again (twice at most), then joins the set. Exit status as demo-render's.
int RunJobs(const RenderPlan& plan, const char* argv0, PartSet set);
