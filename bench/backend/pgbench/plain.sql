-- The plain balance transaction: the balance change and its ledger row.
BEGIN;
UPDATE balances SET amount = amount + 1 WHERE player_id = 'p' || :client_id AND currency = 'PT' RETURNING amount;
INSERT INTO ledger (player_id, currency, delta, balance, reason, created_at, request_id)
  VALUES ('p' || :client_id, 'PT', 1, 0, 'plain', 0, 'r');
END;
