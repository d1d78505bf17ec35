/*
 * Fires scene-bound events when the component is enabled, after DelayTime, and when it is
 * disabled; RigidBodyOn frees the body and starts the animator half a second later.
 */
#include "online/OnEnableScriptLeaderboard.h"

#include "engine/Animator.h"
#include "engine/Physics.h"

void OnEnableScriptLeaderboard::OnCreate() {
    // Invoke looks its target up by the string registered here, so both places must use the same
    // name.
    RegisterInvokable("InvokeStart", &OnEnableScriptLeaderboard::InvokeStart);
    RegisterInvokable("WaitFor", &OnEnableScriptLeaderboard::WaitFor);
}

void OnEnableScriptLeaderboard::OnEnable() {
    Invoke("InvokeStart", DelayTime);
}

void OnEnableScriptLeaderboard::OnDisable() {
    InvokeDisFunc.Invoke();
}

void OnEnableScriptLeaderboard::InvokeStart() {
    InvokeFunc.Invoke();
}

void OnEnableScriptLeaderboard::OnCompleteScene() {
    OnAnimCompleteEvent.Invoke();
}

void OnEnableScriptLeaderboard::RigidBodyOn() {
    Invoke("WaitFor", 0.5f);
}

void OnEnableScriptLeaderboard::WaitFor() {
    if (auto* body = GetComponent<engine::Rigidbody>()) {
        body->isKinematic = false;
    }
    if (auto* anim = GetComponent<engine::Animator>()) {
        anim->SetEnabled(true);
    }
}

void OnEnableScriptLeaderboard::DestroyObject() {
    SetEnabled(false);
}
