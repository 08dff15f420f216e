// The bench binary's heap, counted: every operator new and delete of the process (the plug-in's code is
// linked in, so its containers count too) adds or removes the usable size of its block.
#pragma once

// Bytes in blocks from operator new that are not yet deleted.
long long liveHeapBytes();
