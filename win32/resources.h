// The resource numbers of acctcheck.rc, shared by the windows that load them.
#pragma once

#define kProgramIcon 1
#define kBackgroundPicture 101
