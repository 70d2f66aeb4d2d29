-- The functions of schema cloud_api and who may call them, included (psql
-- \ir) by postgres-schema.sql and by every upgrade, inside their transaction
-- and after their tables: each replaces all of them, so a server that was
-- upgraded has exactly the functions and grants of one installed anew. Run
-- by a superuser, never on its own.

SET ROLE tolvan_api;

-- Errors of our own are SQLSTATE TC0nn, nn being the client's error code.

CREATE OR REPLACE FUNCTION cloud_api.schema_version() RETURNS integer
LANGUAGE sql IMMUTABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$ SELECT 2 $$;

-- A caller that got this far has logged in and may use the functions.
CREATE OR REPLACE FUNCTION cloud_api.account_status() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$ SELECT CASE WHEN pg_has_role(session_user, 'tolvan_users', 'MEMBER') THEN 1 ELSE 3 END $$;

-- The channel the caller's notices go to: a fixed prefix and the caller's
-- secret (192 bits, hex), or null while the caller never listened.
CREATE OR REPLACE FUNCTION cloud_api.notice_channel() RETURNS text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$ SELECT 'tolvan_' || secret FROM notice_key WHERE owner = session_user $$;

-- Makes the calling session hear its user's change notices. The session
-- never has to name the channel, so no statement of it shows the secret.
CREATE OR REPLACE FUNCTION cloud_api.listen_for_changes() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
DECLARE
    channel text;
BEGIN
    INSERT INTO notice_key (owner, secret)
    VALUES (session_user, left(encode(sha256(convert_to(gen_random_uuid()::text || gen_random_uuid()::text,
        'UTF8')), 'hex'), 48))
    ON CONFLICT (owner) DO NOTHING;
    channel := cloud_api.notice_channel();
    IF channel IS NULL THEN
        RAISE EXCEPTION 'no notice channel' USING ERRCODE = 'TC001';
    END IF;
    EXECUTE format('LISTEN %I', channel);
END
$$;

CREATE OR REPLACE FUNCTION cloud_api.save_zones(names jsonb) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
    INSERT INTO zone (owner, name, epoch)
    SELECT session_user, value, gen_random_uuid() FROM jsonb_array_elements_text(names)
    ON CONFLICT (owner, name) DO NOTHING
$$;

CREATE OR REPLACE FUNCTION cloud_api.remove_unreferenced_assets(candidates bytea[]) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
    DELETE FROM asset a
    WHERE a.owner = session_user AND a.sha256 = ANY (candidates)
      AND NOT EXISTS (SELECT 1 FROM record_asset ra WHERE ra.owner = a.owner AND ra.sha256 = a.sha256)
$$;

CREATE OR REPLACE FUNCTION cloud_api.delete_zones(names jsonb) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
DECLARE
    candidates bytea[];
BEGIN
    SELECT coalesce(array_agg(DISTINCT ra.sha256), '{}') INTO candidates FROM record_asset ra
    WHERE ra.owner = session_user AND ra.zone IN (SELECT jsonb_array_elements_text(names));
    DELETE FROM zone WHERE owner = session_user AND name IN (SELECT jsonb_array_elements_text(names));
    PERFORM cloud_api.remove_unreferenced_assets(candidates);
END
$$;

CREATE OR REPLACE FUNCTION cloud_api.save_subscriptions(subscriptions jsonb) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
    INSERT INTO subscription (owner, id, content_available)
    SELECT session_user, s ->> 'id', (s ->> 'contentAvailable')::boolean FROM jsonb_array_elements(subscriptions) s
    ON CONFLICT (owner, id) DO UPDATE SET content_available = excluded.content_available
$$;

CREATE OR REPLACE FUNCTION cloud_api.delete_subscriptions(ids jsonb) RETURNS void
LANGUAGE sql SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
    DELETE FROM subscription WHERE owner = session_user AND id IN (SELECT jsonb_array_elements_text(ids))
$$;

-- The hashes (hex) of the list that the caller's account does not hold yet.
CREATE OR REPLACE FUNCTION cloud_api.missing_assets(hashes jsonb) RETURNS SETOF text
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
    SELECT h FROM jsonb_array_elements_text(hashes) h
    WHERE NOT EXISTS (SELECT 1 FROM asset a WHERE a.owner = session_user AND a.sha256 = decode(h, 'hex'))
$$;

CREATE OR REPLACE FUNCTION cloud_api.put_asset(hash bytea, bytes bytea) RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
BEGIN
    IF sha256(bytes) <> hash THEN
        RAISE EXCEPTION 'asset bytes do not match their hash' USING ERRCODE = 'TC012';
    END IF;
    INSERT INTO asset (owner, sha256, size, data) VALUES (session_user, hash, length(bytes), bytes)
    ON CONFLICT (owner, sha256) DO NOTHING;
END
$$;

CREATE OR REPLACE FUNCTION cloud_api.get_assets(hashes jsonb) RETURNS TABLE (sha256 text, data bytea)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
    SELECT encode(a.sha256, 'hex'), a.data FROM asset a
    WHERE a.owner = session_user AND a.sha256 IN (SELECT decode(h, 'hex') FROM jsonb_array_elements_text(hashes) h)
$$;

-- A record as the client reads it.
CREATE OR REPLACE FUNCTION cloud_api.record_json(r cloud_data.record) RETURNS jsonb
LANGUAGE sql IMMUTABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
    SELECT jsonb_build_object('name', r.name, 'zone', r.zone, 'type', r.type, 'seq', r.seq::text,
        'deleted', r.deleted, 'tag', r.tag, 'fields', coalesce(r.fields, '{}'), 'created', r.created::text,
        'modified', r.modified::text, 'device', r.device)
$$;

CREATE OR REPLACE FUNCTION cloud_api.asset_hashes(fields jsonb) RETURNS SETOF bytea
LANGUAGE sql IMMUTABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
    SELECT DISTINCT decode(f.value ->> 'v', 'hex') FROM jsonb_each(coalesce(fields, '{}')) f WHERE f.value ->> 't' = 'a'
$$;

-- Saves and deletes of one zone, atomically. `saves`: [{name, type, tag,
-- fields, removed}], `deletes`: [name]. Every item is checked first; when any
-- fails, nothing is written and the answer lists each item's code (null for
-- the good ones). Otherwise every change takes the zone's next sequence in
-- request order.
CREATE OR REPLACE FUNCTION cloud_api.modify_records(zone_name text, saves jsonb, deletes jsonb, device text) RETURNS jsonb
LANGUAGE plpgsql SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
DECLARE
    z cloud_data.zone%ROWTYPE;
    live cloud_data.record%ROWTYPE;
    item jsonb;
    item_name text;
    errors jsonb := '[]';
    failed boolean := false;
    saved jsonb := '[]';
    now_ms bigint := (extract(epoch FROM clock_timestamp()) * 1000)::bigint;
    new_tag text;
    new_fields jsonb;
    candidates bytea[] := '{}';
    needed bytea[];
    changed boolean := false;
    channel text;
BEGIN
    IF jsonb_array_length(saves) + jsonb_array_length(deletes) > 400 THEN
        RAISE EXCEPTION 'too many items' USING ERRCODE = 'TC027';
    END IF;
    SELECT * INTO z FROM zone WHERE owner = session_user AND name = zone_name FOR UPDATE;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'zone not found' USING ERRCODE = 'TC026';
    END IF;
    -- The touched rows, locked in name order so that writers never deadlock.
    PERFORM 1 FROM cloud_data.record r WHERE r.owner = session_user AND r.zone = zone_name
        AND r.name IN (SELECT s ->> 'name' FROM jsonb_array_elements(saves) s
                       UNION SELECT d FROM jsonb_array_elements_text(deletes) d)
        ORDER BY r.name FOR UPDATE;

    FOR item IN SELECT * FROM jsonb_array_elements(saves) LOOP
        item_name := item ->> 'name';
        SELECT * INTO live FROM cloud_data.record r WHERE r.owner = session_user AND r.zone = zone_name AND r.name = item_name;
        IF octet_length(item_name) NOT BETWEEN 1 AND 255 THEN
            errors := errors || jsonb_build_object('code', 12);
            failed := true;
        ELSIF FOUND AND NOT live.deleted AND live.type <> item ->> 'type' THEN
            errors := errors || jsonb_build_object('code', 15);
            failed := true;
        ELSIF FOUND AND NOT live.deleted AND coalesce(item ->> 'tag', '') <> live.tag THEN
            errors := errors || jsonb_build_object('code', 14, 'server', cloud_api.record_json(live));
            failed := true;
        ELSIF (NOT FOUND OR live.deleted) AND coalesce(item ->> 'tag', '') <> '' THEN
            errors := errors || jsonb_build_object('code', 11);
            failed := true;
        ELSE
            errors := errors || 'null'::jsonb;
        END IF;
    END LOOP;
    FOR item_name IN SELECT * FROM jsonb_array_elements_text(deletes) LOOP
        IF octet_length(item_name) NOT BETWEEN 1 AND 255 THEN
            errors := errors || jsonb_build_object('code', 12);
            failed := true;
        ELSE
            errors := errors || 'null'::jsonb;
        END IF;
    END LOOP;
    IF failed THEN
        RETURN jsonb_build_object('errors', errors);
    END IF;
    -- Every asset a save names must have been uploaded first (put_asset).
    needed := ARRAY(SELECT DISTINCT decode(f.value ->> 'v', 'hex') FROM jsonb_array_elements(saves) s,
        jsonb_each(s -> 'fields') f WHERE f.value ->> 't' = 'a');
    IF (SELECT count(*) FROM asset a WHERE a.owner = session_user AND a.sha256 = ANY (needed))
        <> cardinality(needed) THEN
        RAISE EXCEPTION 'asset not uploaded' USING ERRCODE = 'TC016';
    END IF;

    FOR item IN SELECT * FROM jsonb_array_elements(saves) LOOP
        item_name := item ->> 'name';
        SELECT * INTO live FROM cloud_data.record r WHERE r.owner = session_user AND r.zone = zone_name AND r.name = item_name;
        new_tag := replace(gen_random_uuid()::text, '-', '');
        z.last_seq := z.last_seq + 1;
        IF FOUND AND NOT live.deleted THEN
            new_fields := (live.fields || (item -> 'fields')) - ARRAY(SELECT jsonb_array_elements_text(item -> 'removed'));
            candidates := candidates || ARRAY(SELECT cloud_api.asset_hashes(live.fields));
            UPDATE cloud_data.record r SET seq = z.last_seq, tag = new_tag, fields = new_fields, modified = now_ms,
                device = modify_records.device
            WHERE r.owner = session_user AND r.zone = zone_name AND r.name = item_name;
            DELETE FROM record_asset ra WHERE ra.owner = session_user AND ra.zone = zone_name AND ra.name = item_name;
            saved := saved || jsonb_build_object('tag', new_tag, 'created', live.created::text,
                'modified', now_ms::text);
        ELSE
            new_fields := item -> 'fields';
            IF FOUND THEN
                candidates := candidates || ARRAY(SELECT cloud_api.asset_hashes(live.fields));
                DELETE FROM record_asset ra WHERE ra.owner = session_user AND ra.zone = zone_name AND ra.name = item_name;
            END IF;
            INSERT INTO cloud_data.record (owner, zone, name, type, seq, deleted, tag, fields, created, modified, device)
            VALUES (session_user, zone_name, item_name, item ->> 'type', z.last_seq, false, new_tag, new_fields,
                now_ms, now_ms, modify_records.device)
            ON CONFLICT (owner, zone, name) DO UPDATE SET type = excluded.type, seq = excluded.seq, deleted = false,
                tag = excluded.tag, fields = excluded.fields, created = excluded.created,
                modified = excluded.modified, device = excluded.device;
            saved := saved || jsonb_build_object('tag', new_tag, 'created', now_ms::text, 'modified', now_ms::text);
        END IF;
        INSERT INTO record_asset (owner, zone, name, sha256)
        SELECT session_user, zone_name, item_name, h FROM cloud_api.asset_hashes(new_fields) h;
        changed := true;
    END LOOP;

    FOR item_name IN SELECT * FROM jsonb_array_elements_text(deletes) LOOP
        SELECT * INTO live FROM cloud_data.record r WHERE r.owner = session_user AND r.zone = zone_name AND r.name = item_name;
        -- A missing or deleted record deletes fine: there is nothing to conflict with.
        IF FOUND AND NOT live.deleted THEN
            z.last_seq := z.last_seq + 1;
            candidates := candidates || ARRAY(SELECT cloud_api.asset_hashes(live.fields));
            UPDATE cloud_data.record r SET seq = z.last_seq, deleted = true, tag = replace(gen_random_uuid()::text, '-', ''),
                fields = NULL, modified = now_ms, device = modify_records.device
            WHERE r.owner = session_user AND r.zone = zone_name AND r.name = item_name;
            DELETE FROM record_asset ra WHERE ra.owner = session_user AND ra.zone = zone_name AND ra.name = item_name;
            changed := true;
        END IF;
    END LOOP;

    UPDATE zone SET last_seq = z.last_seq WHERE owner = session_user AND name = zone_name;
    PERFORM cloud_api.remove_unreferenced_assets(candidates);
    channel := cloud_api.notice_channel();
    IF changed AND channel IS NOT NULL
        AND EXISTS (SELECT 1 FROM subscription s WHERE s.owner = session_user AND s.content_available) THEN
        -- A notice carries the zone and the device, never content.
        PERFORM pg_notify(channel, jsonb_build_object('zone', zone_name, 'device', device)::text);
    END IF;
    RETURN jsonb_build_object('saved', saved);
END
$$;

-- One batch of a zone's changes after `since`, each record once at its
-- latest state. `epoch` null: from the start. The client runs each call in a
-- REPEATABLE READ READ ONLY transaction, so a batch is one snapshot.
CREATE OR REPLACE FUNCTION cloud_api.fetch_changes(zone_name text, epoch uuid, since bigint, batch bigint) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = cloud_data, pg_temp
AS $$
DECLARE
    z cloud_data.zone%ROWTYPE;
    changes jsonb;
BEGIN
    SELECT * INTO z FROM zone WHERE owner = session_user AND name = zone_name;
    IF NOT FOUND THEN
        RAISE EXCEPTION 'zone not found' USING ERRCODE = 'TC026';
    END IF;
    IF epoch IS NOT NULL AND epoch <> z.epoch THEN
        RAISE EXCEPTION 'change token expired' USING ERRCODE = 'TC021';
    END IF;
    SELECT coalesce(jsonb_agg(cloud_api.record_json(r) ORDER BY r.seq), '[]') INTO changes
    FROM (SELECT * FROM cloud_data.record r
          WHERE r.owner::text = session_user::text AND r.zone = zone_name AND r.seq > since
          ORDER BY r.seq LIMIT batch + 1) r;
    RETURN jsonb_build_object('epoch', z.epoch, 'last_seq', z.last_seq::text, 'changes', changes);
END
$$;

RESET ROLE;

-- From tolvan_users too: a function that users called in an older schema
-- (notice_channel() before schema 2) may have become an internal one.
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA cloud_api FROM PUBLIC, tolvan_users;
GRANT EXECUTE ON FUNCTION cloud_api.schema_version(), cloud_api.account_status(), cloud_api.listen_for_changes(),
    cloud_api.save_zones(jsonb), cloud_api.delete_zones(jsonb), cloud_api.save_subscriptions(jsonb),
    cloud_api.delete_subscriptions(jsonb), cloud_api.missing_assets(jsonb), cloud_api.put_asset(bytea, bytea),
    cloud_api.get_assets(jsonb), cloud_api.modify_records(text, jsonb, jsonb, text),
    cloud_api.fetch_changes(text, uuid, bigint, bigint)
    TO tolvan_users;
