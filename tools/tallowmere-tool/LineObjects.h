// The engine's beams, stems and their joints as JSON, for `engine --objects`.
#ifndef TALLOWMERE_TOOLS_TOOL_LINEOBJECTS_H
#define TALLOWMERE_TOOLS_TOOL_LINEOBJECTS_H

#include <string>

#include "ToolCommand.h"

// For a candidate the resolution deleted: "gone" (the check) and, when it
// lost an overlap, "lostto" ([type, index] of the winner).
void AddGone(tool::Json& j, int type, int index);

// [{"left":[row,col],"right":[row,col],"thickness" (px),"cost","half"}]
std::string BeamsJson();
// [{"top","bottom" (one past the last row),"left","right" (the columns the
// stem's width covers at its ends),"topcol","botcol","width" (px),"cost","sure"}]
std::string StemsJson();
// {"headstem":[[head,stem,code on head,code on stem],...],"beamstem":[[beam,stem,...],...]}:
// the joints the joint tests find between the objects near each stem;
// "graphheadstem" (same form): the head-stem joints of the candidate graph
// between candidates still standing.
std::string JointsJson();

#endif
