// The modal stack: one panel shown at a time; panels the player opens stack, panels the game opens
// by itself wait their turn, by rank and then in order; the rest are held, not drawn.

#include <gtest/gtest.h>

#include "engine/Modal.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace engine::test {
namespace {

class ModalTest : public ::testing::Test {
  protected:
    // A hidden modal panel with one text in it.
    SceneObject* Panel(const std::string& name, bool waits = false, int rank = 0) {
        SceneObject* o = world.CreateObject(name);
        auto* m = o->AddComponent<ModalPanel>();
        m->waits = waits;
        m->rank = rank;
        world.CreateObject(name + "Text", o)->AddComponent<Text>()->rect = {0.4f, 0.4f, 0.2f, 0.1f};
        o->SetActive(false);
        return o;
    }
    std::string Top() {
        ModalPanel* top = TopModal(world);
        return top ? top->object().name() : "";
    }
    World world{1};
};

TEST_F(ModalTest, WhoIsOnTop) {
    SceneObject* name = Panel("Name", true, 3);
    SceneObject* referral = Panel("Referral", true, 2);
    SceneObject* earn = Panel("Earn", true, 1);
    SceneObject* tutorial = Panel("Tutorial", true, 1);
    SceneObject* withdraw = Panel("Withdraw");
    SceneObject* wallet = Panel("Wallet");
    EXPECT_EQ(Top(), "");

    // The first start: the earn panel opens first, then the name dialog; the name shows first.
    earn->SetActive(true);
    EXPECT_EQ(Top(), "Earn");
    name->SetActive(true);
    tutorial->SetActive(true);
    EXPECT_EQ(Top(), "Name") << "a higher rank shows first";
    name->SetActive(false);
    referral->SetActive(true);
    EXPECT_EQ(Top(), "Referral");
    referral->SetActive(false);
    EXPECT_EQ(Top(), "Earn") << "same rank: the one opened first";
    earn->SetActive(false);
    EXPECT_EQ(Top(), "Tutorial");

    // What the player opens goes on top of everything waiting, and stacks.
    withdraw->SetActive(true);
    EXPECT_EQ(Top(), "Withdraw");
    wallet->SetActive(true);
    EXPECT_EQ(Top(), "Wallet");
    wallet->SetActive(false);
    EXPECT_EQ(Top(), "Withdraw") << "closing shows the one beneath";
    withdraw->SetActive(false);
    EXPECT_EQ(Top(), "Tutorial") << "the waiting panel shows once the player's are closed";
}

TEST_F(ModalTest, OnlyTheTopPanelsWidgetsAreDrawn) {
    SceneObject* a = Panel("A");
    SceneObject* b = Panel("B", true);
    Text* free = world.CreateObject("Free")->AddComponent<Text>();
    a->SetActive(true);
    b->SetActive(true);
    const ModalPanel* top = TopModal(world);
    EXPECT_TRUE(IsDrawn(*a->Child(0)->GetComponent<Text>(), top));
    EXPECT_FALSE(IsDrawn(*b->Child(0)->GetComponent<Text>(), top)) << "held: active, not drawn";
    EXPECT_TRUE(b->Child(0)->GetComponent<Text>()->isActiveAndEnabled());
    EXPECT_TRUE(IsDrawn(*free, top)) << "what lies in no panel is drawn (dimmed) beneath";
    a->SetActive(false);
    EXPECT_FALSE(IsDrawn(*a->Child(0)->GetComponent<Text>(), TopModal(world)));
    EXPECT_TRUE(IsDrawn(*b->Child(0)->GetComponent<Text>(), TopModal(world)));
}

}  // namespace
}  // namespace engine::test
