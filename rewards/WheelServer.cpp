/*
 * Asks the server for the wheel's pieces and for the draw of a spin, and turns the answers into
 * the plain types of the header. The record types mirror the JSON and stay private to this file.
 * ReadTable and Spin call done once for whichever outcome arrives, so a caller can wait on it
 * without handling backend errors itself.
 */
#include "rewards/WheelServer.h"

#include "engine/World.h"
#include "online/ServerScripts.h"
#include "platform/BackendClient.h"

namespace wheelserver {
namespace {

struct PieceRecord {
    Piece piece;
    void Read(platform::JsonReader& r) {
        r.Field("category", piece.category);
        r.Field("amount", piece.amount);
        r.Field("chance", piece.chance);
    }
};
struct TableRecord {
    bool weighted = false;
    std::vector<PieceRecord> pieces;
    void Read(platform::JsonReader& r) {
        r.Field("weighted", weighted);
        r.List("pieces", pieces);
    }
};
struct GetWheelResponse {
    bool success = false;
    TableRecord data;
    void Read(platform::JsonReader& r) {
        r.Field("success", success);
        // The success field must be read first, because data is taken as a table only when it is
        // true.
        if (success) {
            r.Object("data", data);
        }
    }
};
struct DrawRecord {
    // Stays -1 when the answer carries no index, which Spin treats as no draw.
    int32_t index = -1;
    std::string category;
    int32_t amount = 0;
    void Read(platform::JsonReader& r) {
        r.Field("index", index);
        r.Field("category", category);
        r.Field("amount", amount);
    }
};
// A draw in `data`; a refusal has its reason there as text.
struct SpinWheelResponse {
    bool success = false;
    DrawRecord data;
    std::string refusal;
    void Read(platform::JsonReader& r) {
        r.Field("success", success);
        // When data is not an object, it is read again as text to get the reason for the refusal.
        if (!r.Object("data", data)) {
            r.Field("data", refusal);
        }
    }
};

}  // namespace

bool Available(const engine::Component& owner) {
    platform::BackendClient* client = owner.world().services().Find<platform::BackendClient>();
    // A client alone is not enough; it must also be signed in.
    return client && client->signedIn();
}

void ReadTable(engine::Component* owner, const std::function<void(std::optional<Table>)>& done) {
    ServerScripts::Call(
        owner, "getWheel", nlohmann::ordered_json::object(), false,
        [done](const platform::FunctionResult& r) {
            std::optional<GetWheelResponse> a = ServerScripts::Read<GetWheelResponse>(r, "getWheel");
            // A table without pieces is reported like a failure, so a delivered table has at least
            // one piece.
            if (!a || !a->success || a->data.pieces.empty()) {
                done(std::nullopt);
                return;
            }
            Table table;
            table.weighted = a->data.weighted;
            for (const PieceRecord& p : a->data.pieces) {
                table.pieces.push_back(p.piece);
            }
            done(table);
        },
        [done](const platform::BackendError& e) {
            engine::Log::Warning("getWheel failed: " + e.Report());
            done(std::nullopt);
        });
}

void Spin(engine::Component* owner,
          const std::function<void(std::optional<Draw>, const std::string&)>& done) {
    ServerScripts::Call(
        owner, "spinWheel", nlohmann::ordered_json::object(), false,
        [done](const platform::FunctionResult& r) {
            std::optional<SpinWheelResponse> a = ServerScripts::Read<SpinWheelResponse>(r, "spinWheel");
            if (!a) {
                done(std::nullopt, "the server's answer could not be read");
                return;
            }
            // Success without a valid index also counts as a refusal, and a fixed text stands in
            // when the server gave no reason.
            if (!a->success || a->data.index < 0) {
                done(std::nullopt, a->refusal.empty() ? "the server drew no piece" : a->refusal);
                return;
            }
            // The answer holds no chance, so it is set to 0. Index 3, "Gold" and 50 become Draw{3,
            // {"Gold", 50, 0}} with an empty reason.
            done(Draw{a->data.index, {a->data.category, a->data.amount, 0}}, "");
        },
        [done](const platform::BackendError& e) {
            engine::Log::Warning("spinWheel failed: " + e.Report());
            done(std::nullopt, e.Report());
        });
}

}  // namespace wheelserver
