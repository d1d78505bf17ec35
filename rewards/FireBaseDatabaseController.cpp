/*
 * Registers the component as the shared instance and copies the tag and email held by
 * ZBDLoginController into lastUser.
 */
#include "rewards/FireBaseDatabaseController.h"

#include "rewards/ZBDLoginController.h"

void FireBaseDatabaseController::OnFirstFrame() {
    instance = this;
}

void FireBaseDatabaseController::PostToDatabase() {
    ZBDLoginController::instance.With([&](ZBDLoginController& z) { lastUser = User{z.zbdTag, z.zbdEmail}; });
}
