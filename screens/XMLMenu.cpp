/*
 * Asks the ad manager for the next scene, or logs an error and stays put without one.
 */
#include "screens/XMLMenu.h"

#include "engine/Log.h"
#include "screens/AdManager.h"

void XMLMenu::OnFirstFrame() {
    if (AdManager* ads = AdManager::Instance(world())) {
        ads->Callnextscene();
    } else {
        engine::Log::Error("XMLMenu: no AdManager in the first scene; staying here");
    }
}
