#include "AppGlobals.h"

AppGlobals& AppGlobals::Get() {
    static AppGlobals globals;
    return globals;
}
