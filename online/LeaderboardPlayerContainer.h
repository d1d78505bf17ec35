/*
 * Wraps a row's widgets so that callers read and write plain strings. The text widgets are the
 * only storage: getters return what is on display, and setters write straight to it. SetTexts has
 * to run before the setters can reach a row's texts.
 */
#pragma once
// One generated row of the tournament board: rank, name, score and the first place's prize mark.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class LeaderboardPlayerContainer : public engine::Component {
  public:
    // Public because the board switches it directly, on for position 0 and off for other rows.
    engine::Ref<engine::SceneObject> prize;

    std::string rank() const { return rankText ? rankText->text : std::string(); }
    void set_rank(const std::string& v) { Set(rankText, v); }
    std::string userName() const { return nameText ? nameText->text : std::string(); }
    void set_userName(const std::string& v) { Set(nameText, v); }
    std::string score() const { return scoreText ? scoreText->text : std::string(); }
    void set_score(const std::string& v) { Set(scoreText, v); }

    // Set by the row template.
    void SetTexts(engine::Text* rankT, engine::Text* nameT, engine::Text* scoreT) {
        rankText = rankT;
        nameText = nameT;
        scoreText = scoreT;
    }

  private:
    static void Set(const engine::Ref<engine::Text>& t, const std::string& v) {
        t.With([&](engine::Text& w) { w.SetText(v); });
    }
    engine::Ref<engine::Text> rankText, nameText, scoreText;
};
