// Static exchange test and capture-ordering values.
#pragma once

void InitCaptureValues();
