// The menu-bar titles as the script's "barmove" counts them (from 0).
#pragma once

#include "commands/Commands.h"

BarTitle GetBarTitle(int i);  // an empty title outside the list
int CountBarTitles();
