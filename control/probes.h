// Processor probes: population count and processor count.
#pragma once

void ProbePopcnt();
int CountProcessors();
