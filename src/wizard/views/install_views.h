// The setup's page views, one per wizard page, for the code that creates and wires them.
#pragma once

#include "wizard/views/components_frame.h"
#include "wizard/views/download_frame.h"
#include "wizard/views/finish_frame.h"
#include "wizard/views/folder_frame.h"
#include "wizard/views/icons_frame.h"
#include "wizard/views/installing_frame.h"
#include "wizard/views/start_frame.h"
#include "wizard/views/welcome_frame.h"
#include "wizard/views/working_frame.h"
