// Every install item class, for code that works with the whole family.
#pragma once

#include "install/model/content_items.h"
#include "install/model/custom_item.h"
#include "install/model/file_items.h"
#include "install/model/file_set_items.h"
#include "install/model/folder_items.h"
#include "install/model/registry_items.h"
#include "install/model/search_items.h"
#include "install/model/shortcut_items.h"
#include "install/model/system_items.h"
#include "install/model/xini_items.h"
