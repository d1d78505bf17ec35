/*
 * Pins down when the world calls a component's hooks and when objects really go away. Probe writes
 * the hooks it receives to a CallLog; the tests step the world by hand and compare the log with
 * the calls they expect. Creating and enabling happen at once on an active object, while the
 * first-frame, physics and frame hooks come with a step. Destroy stops an object's calls at once,
 * but handles and counts change only when the step ends, so tests step before checking those.
 * Lookups by name, tag and type are covered as well.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/Log.h"
#include "tests/engine/Probe.h"

namespace engine::test {
namespace {

using Calls = std::vector<std::string>;

// A class-wide single instance whose later copies destroy themselves at creation; with
// `kSurvives` it also survives scene loads.
template <bool kSurvives>
struct SingleInstance : Probe {
    using Probe::Probe;
    // Each instantiation has its own slot, so Single and Keeper do not see each other. The slot is
    // static and outlives a test's World, which is why the tests that fill it reset it at the end.
    static inline Ref<SingleInstance> instance;
    void OnCreate() override {
        Probe::OnCreate();
        // A later copy asks for its own destruction and returns before it can take over the slot.
        // Destroying an object from inside its own creation hook is the case the tests below rely
        // on.
        if (instance) {
            world().Destroy(&object());
            return;
        }
        instance = this;
        if (kSurvives) {
            world().DontDestroyOnLoad(&object());
        }
    }
};
using Single = SingleInstance<false>;
using Keeper = SingleInstance<true>;

TEST(Lifecycle, FrameOrderWithOnePhysicsStep) {
    World world;
    CallLog log;
    SceneObject* o = world.CreateObject("a");
    o->AddComponent<Probe>(log, "a");
    world.Step(0.02f);
    // A step of 0.02 holds exactly one physics step, which runs after the first-frame hook and
    // before the frame hook. Creation and enabling were logged earlier, inside AddComponent.
    EXPECT_EQ(log.calls, (Calls{"a.create", "a.enable", "a.first", "a.physics", "a.frame", "a.after"}));
}

TEST(Lifecycle, PhysicsStepsFollowAccumulatedTime) {
    World world;
    CallLog log;
    world.CreateObject("a")->AddComponent<Probe>(log, "a");
    world.Step(0.01f);  // half a step: none
    EXPECT_EQ(log.Count("a.physics"), 0);
    world.Step(0.01f);  // now a whole one
    EXPECT_EQ(log.Count("a.physics"), 1);
    world.Step(0.05f);  // two more, 0.01 carried
    EXPECT_EQ(log.Count("a.physics"), 3);
    // Frames count Step calls, not time: three calls give three frames. The physics count is also
    // three only because the calls ran 0, 1 and 2 physics steps.
    EXPECT_EQ(log.Count("a.frame"), 3);
}

TEST(Lifecycle, BuildDefersHooksUntilFieldsAreSet) {
    World world;
    CallLog log;
    struct Field : Component {
        int value = 0;
        int seenAtCreate = -1;
        void OnCreate() override { seenAtCreate = value; }
    };
    // The builder adds the component and sets its value afterwards. A creation hook run inside
    // AddComponent would see 0, so seeing 7 shows that the hooks wait until the builder has
    // returned.
    Template t{"t", [&](SceneObject& root) { root.AddComponent<Field>()->value = 7; }};
    SceneObject* o = world.Instantiate(t);
    EXPECT_EQ(o->GetComponent<Field>()->seenAtCreate, 7);
}

TEST(Lifecycle, DuplicateThatDestroysItselfAtCreationGetsNoFurtherCall) {
    World world;
    CallLog log;
    world.CreateObject("first")->AddComponent<Single>(log, "first");
    world.CreateObject("second")->AddComponent<Single>(log, "second");
    world.Step(0.02f);
    // A second step would show a call that had merely been put off to the next frame.
    world.Step(0.02f);
    EXPECT_EQ(log.Count("second.create"), 1);
    EXPECT_EQ(log.Count("second.enable"), 0);
    EXPECT_EQ(log.Count("second.first"), 0);
    EXPECT_EQ(log.Count("second.frame"), 0);
    EXPECT_EQ(log.Count("first.frame"), 2);
    EXPECT_EQ(world.Find("second"), nullptr);
    Single::instance.Reset();
}

TEST(Lifecycle, DestroyRunsDisableAndHandlesEmptyAtEndOfFrame) {
    World world;
    CallLog log;
    SceneObject* o = world.CreateObject("a");
    Probe* p = o->AddComponent<Probe>(log, "a");
    world.Step(0.02f);
    Ref<SceneObject> ref(o);
    Ref<Probe> pref(p);
    // Clearing after one full step leaves only the calls of the frame in which the object is
    // destroyed.
    log.calls.clear();

    // Destroys its target during the frame pass and notes right away whether the handle still
    // answers. The guard skips later frames, once the handle is empty.
    struct Killer : Component {
        Ref<SceneObject> target;
        void OnFrame() override {
            if (target) {
                world().Destroy(target.get());
                stillThere = static_cast<bool>(target);
            }
        }
        bool stillThere = false;
    };
    auto* killer = world.CreateObject("killer")->AddComponent<Killer>();
    killer->target = ref;
    world.Step(0.02f);
    EXPECT_TRUE(killer->stillThere) << "the handle stays valid until the end of the frame";
    EXPECT_FALSE(ref);
    EXPECT_FALSE(pref);
    EXPECT_EQ(log.Count("a.disable"), 1);
    // The after-frame hook would come later in the same step, so its absence shows that a marked
    // object is passed over before it is freed.
    EXPECT_EQ(log.Count("a.after"), 0) << "no calls after being destroyed";
}

TEST(Lifecycle, FirstFrameOnlyOnceEnabled) {
    World world;
    CallLog log;
    SceneObject* o = world.CreateObject("a");
    Probe* p = o->AddComponent<Probe>(log, "a");
    p->SetEnabled(false);
    log.calls.clear();
    // Switching the object off and on must not enable a component that is itself disabled. The
    // full log compared at the end starts before this toggle, so a stray enable or disable would
    // show there too.
    o->SetActive(false);
    o->SetActive(true);
    world.Step(0.02f);
    EXPECT_EQ(log.Count("a.first"), 0);
    EXPECT_EQ(log.Count("a.frame"), 0);
    p->SetEnabled(true);
    world.Step(0.02f);
    EXPECT_EQ(log.calls, (Calls{"a.enable", "a.first", "a.physics", "a.frame", "a.after"}));
}

TEST(Lifecycle, InactiveObjectIsCreatedWhenFirstShown) {
    World world;
    CallLog log;
    SceneObject* page = world.CreateObject("page");
    // Hidden before the component is added, so AddComponent must put off creation as well as
    // enabling.
    page->SetActive(false);
    page->AddComponent<Probe>(log, "page");
    world.Step(0.02f);
    EXPECT_TRUE(log.calls.empty());
    page->SetActive(true);
    // Both hooks run inside SetActive, with no step in between. Later toggles repeat only enable
    // and disable.
    EXPECT_EQ(log.calls, (Calls{"page.create", "page.enable"}));
    page->SetActive(false);
    page->SetActive(true);
    EXPECT_EQ(log.Count("page.create"), 1);
    EXPECT_EQ(log.Count("page.enable"), 2);
    EXPECT_EQ(log.Count("page.disable"), 1);
}

TEST(Lifecycle, ParentDeactivationReachesChildren) {
    World world;
    CallLog log;
    SceneObject* parent = world.CreateObject("parent");
    SceneObject* child = world.CreateObject("child", parent);
    child->AddComponent<Probe>(log, "child");
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    // The child's own flag is untouched; only its effective state follows the parent. Find goes by
    // the effective state and skips the child, though the object still exists.
    EXPECT_TRUE(child->activeSelf());
    EXPECT_EQ(log.Count("child.disable"), 1);
    EXPECT_EQ(world.Find("child"), nullptr);
    EXPECT_EQ(world.FindIncludingInactive("child"), child);
}

TEST(Lifecycle, ComponentAddedDuringFrameWaitsForNextPass) {
    World world;
    CallLog log;
    struct Spawner : Component {
        CallLog* log;
        bool done = false;
        void OnFrame() override {
            if (!done) {
                done = true;
                world().CreateObject("late")->AddComponent<Probe>(*log, "late");
            }
        }
    };
    // The pointer has no default, so it must be set before the step that calls OnFrame.
    world.CreateObject("spawner")->AddComponent<Spawner>()->log = &log;
    world.Step(0.02f);
    // The new component is created and enabled inside the running frame pass, but that pass
    // neither calls it nor gives it the after-frame hook.
    EXPECT_EQ(log.calls, (Calls{"late.create", "late.enable"}));
    EXPECT_EQ(log.Count("late.frame"), 0);
    EXPECT_EQ(log.Count("late.first"), 0) << "its first frame comes with the next frame";
    EXPECT_EQ(log.Count("late.after"), 0);
    world.Step(0.02f);
    EXPECT_EQ(log.Count("late.first"), 1);
    EXPECT_EQ(log.Count("late.frame"), 1);
}

TEST(Lifecycle, SceneLoadDropsObjectsCallsAndRoutines) {
    World world;
    CallLog log;
    int built = 0;
    world.RegisterScene({"A", 0, [&](World& w) {
                             ++built;
                             w.CreateObject("probe")->AddComponent<Probe>(log, "probe");
                         }});
    world.RegisterScene({"B", 1, [](World&) {}});
    ASSERT_TRUE(world.LoadSceneNow("A"));
    Probe* p = world.FindObjectOfType<Probe>();
    ASSERT_NE(p, nullptr);
    // Due in one second, long after the scene that owns the probe has been replaced.
    p->Invoke("Ping", 1.0f);
    world.Step(0.02f);
    world.LoadScene("B");
    EXPECT_EQ(world.activeSceneName(), "A") << "a load waits for the end of the frame";
    world.Step(0.02f);
    EXPECT_EQ(world.activeSceneName(), "B");
    EXPECT_EQ(log.Count("probe.disable"), 1);
    // A hundred steps of 0.02 make two seconds, so the one-second call would have come due if the
    // load had not dropped it.
    for (int i = 0; i < 100; ++i) {
        world.Step(0.02f);
    }
    EXPECT_EQ(log.Count("probe.Ping"), 0);
    EXPECT_EQ(world.FindObjectOfType<Probe>(), nullptr);
}

TEST(Lifecycle, PersistentObjectSurvivesLoadAndSecondCopyRemovesItself) {
    World world;
    CallLog log;
    world.RegisterScene(
        {"Menu", 0, [&](World& w) { w.CreateObject("keeper")->AddComponent<Keeper>(log, "k"); }});
    world.LoadSceneNow("Menu");
    Ref<Keeper> first = Keeper::instance;
    world.Step(0.02f);
    // Loading the same scene again builds a second keeper while the first one lives on, which
    // sends the newcomer into the early return of OnCreate.
    world.LoadScene("Menu");
    world.Step(0.02f);
    world.Step(0.02f);
    EXPECT_TRUE(first);
    EXPECT_EQ(Keeper::instance, first);
    EXPECT_EQ(world.FindObjectsOfType<Keeper>().size(), 1u);
    // Both copies log as "k", so creation counts two. The second was destroyed before it was
    // enabled and the first was never switched off, so there is no disable.
    EXPECT_EQ(log.Count("k.create"), 2);
    EXPECT_EQ(log.Count("k.disable"), 0);
    Keeper::instance.Reset();
}

TEST(Lifecycle, WriteThroughEmptyRefIsSkippedWithOneWarningPerPlace) {
    World world;
    Ref<SceneObject> ref(world.CreateObject("gone"));
    world.Destroy(ref.get());
    world.Step(0.02f);
    LogCapture capture;
    for (int i = 0; i < 3; ++i) {
        // On an empty handle With leaves the callback out, so the null object is never touched.
        // The three rounds come from one place in the code and therefore give one warning.
        ref.With([](SceneObject& o) { o.SetActive(false); });
    }
    EXPECT_EQ(capture.CountContaining("empty reference"), 1);
}

TEST(Lifecycle, FindsByNameTagAndType) {
    World world;
    CallLog log;
    SceneObject* a = world.CreateObject("a");
    a->SetTag("Player");
    SceneObject* b = world.CreateObject("b", a);
    b->AddComponent<Probe>(log, "b");
    EXPECT_EQ(world.Find("b"), b);
    EXPECT_EQ(world.FindWithTag("Player"), a);
    EXPECT_EQ(world.FindAllWithTag("Enemy").size(), 0u);
    EXPECT_EQ(a->GetComponentInChildren<Probe>(), b->GetComponent<Probe>());
    // The search upwards starts at the object itself: b finds its own Probe, and its parent has
    // none.
    EXPECT_EQ(b->GetComponentInParent<Probe>(), b->GetComponent<Probe>());
    EXPECT_EQ(a->FindChild("b"), b);
}

// Lookups by tag answer in creation order whatever order the tags were set in, follow a tag change,
// and drop destroyed and inactive objects.
TEST(Lifecycle, FindsByTagInCreationOrderAcrossRetagsAndDestroys) {
    World world;
    SceneObject* first = world.CreateObject("first");
    SceneObject* second = world.CreateObject("second");
    SceneObject* third = world.CreateObject("third");
    third->SetTag("Enemy");
    first->SetTag("Enemy");
    second->SetTag("Enemy");
    EXPECT_EQ(world.FindWithTag("Enemy"), first);
    EXPECT_EQ(world.FindAllWithTag("Enemy"), (std::vector<SceneObject*>{first, second, third}));

    first->SetTag("Player");
    EXPECT_EQ(world.FindWithTag("Enemy"), second);
    EXPECT_EQ(world.FindWithTag("Player"), first);
    second->SetActive(false);
    EXPECT_EQ(world.FindWithTag("Enemy"), third);
    // Shown again first, so that it is the pending destroy and not the inactive flag that hides it
    // from the next lookup.
    second->SetActive(true);
    world.Destroy(second);
    EXPECT_EQ(world.FindWithTag("Enemy"), third);  // marked: gone before the end of the frame
    world.Step(0.02f);
    EXPECT_EQ(world.FindAllWithTag("Enemy"), (std::vector<SceneObject*>{third}));
    third->SetTag("Untagged");
    EXPECT_EQ(world.FindWithTag("Enemy"), nullptr);
    EXPECT_EQ(world.FindWithTag("Untagged"), third);
    EXPECT_EQ(world.FindWithTag("Nobody"), nullptr);
}

// A component destroyed on its own leaves its object at the end of the frame, also when another
// object is destroyed in the same frame; the object's other components stay.
TEST(Lifecycle, FreesAComponentDestroyedOnItsOwnFromItsObject) {
    World world;
    CallLog log;
    SceneObject* keeper = world.CreateObject("keeper");
    Probe* gone = keeper->AddComponent<Probe>(log, "gone");
    Probe* kept = keeper->AddComponent<Probe>(log, "kept");
    SceneObject* other = world.CreateObject("other");
    other->AddComponent<Probe>(log, "other");
    world.Destroy(gone);
    world.Destroy(other);
    world.Step(0.02f);
    EXPECT_EQ(keeper->GetComponents<Probe>(), (std::vector<Probe*>{kept}));
    EXPECT_EQ(world.FindObjectsOfType<Probe>(), (std::vector<Probe*>{kept}));
    // Counts objects, not components: only the keeper is left.
    EXPECT_EQ(world.ObjectCount(), 1u);
}

TEST(Lifecycle, DisableHooksMaySchedulePendingDestroysWhileTimedDestroysRun) {
    World world;
    struct Trail : Component {
        std::vector<Ref<SceneObject>> sparks;
        void OnDisable() override {
            for (auto& s : sparks) {
                // Schedules eight more timed destroys while the world is still carrying out the
                // ship's own, so the pending set grows while it is being worked through.
                world().Destroy(s.get(), 0.5f);
            }
        }
    };
    SceneObject* ship = world.CreateObject("ship");
    auto* trail = ship->AddComponent<Trail>();
    for (int i = 0; i < 8; ++i) {
        trail->sparks.emplace_back(world.CreateObject("spark"));
    }
    world.Destroy(ship, 0.1f);
    // Ten steps reach 0.2 s: the ship, due at 0.1, is gone, and the sparks, due about 0.6, remain.
    // Thirty more steps reach 0.8 s and take the sparks as well.
    for (int i = 0; i < 10; ++i) {
        world.Step(0.02f);
    }
    EXPECT_EQ(world.ObjectCount(), 8u);
    for (int i = 0; i < 30; ++i) {
        world.Step(0.02f);
    }
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST(Lifecycle, ComponentAddedByADisableHookOfADyingObjectIsDisabledToo) {
    World world;
    CallLog log;
    struct Spawner : Component {
        CallLog* log = nullptr;
        void OnDisable() override {
            for (int i = 0; i < 4; ++i) {
                object().AddComponent<Probe>(*log, "late");
            }
        }
    };
    SceneObject* o = world.CreateObject("o");
    o->AddComponent<Spawner>()->log = &log;
    // Destroy runs the disable hook before it returns, and the hook adds four probes to the dying
    // object. Each must be enabled and disabled again within this same call, which is why both
    // counts are checked before the step.
    world.Destroy(o);
    EXPECT_EQ(log.Count("late.enable"), 4);
    EXPECT_EQ(log.Count("late.disable"), 4);
    world.Step(0.02f);
    EXPECT_EQ(log.Count("late.frame"), 0);
    EXPECT_EQ(world.ObjectCount(), 0u);
}

TEST(Lifecycle, ObjectsPlacedUnderAnObjectDestroyedThisFrameGoWithIt) {
    World world;
    CallLog log;
    SceneObject* enemy = world.CreateObject("enemy");
    SceneObject* moved = world.CreateObject("moved");
    world.Step(0.02f);
    world.Destroy(enemy);
    // An object already marked for destruction still accepts children until the step ends. One
    // child is created under it and one is moved there, and neither may outlive it.
    Ref<SceneObject> spark(world.CreateObject("spark", enemy));
    spark->AddComponent<Probe>(log, "spark");
    moved->SetParent(enemy);
    Ref<SceneObject> movedRef(moved);
    world.Step(0.02f);
    EXPECT_FALSE(spark);
    EXPECT_FALSE(movedRef);
    EXPECT_EQ(world.ObjectCount(), 0u);
    EXPECT_EQ(log.Count("spark.frame"), 0);
}

}  // namespace
}  // namespace engine::test
