-- Who may touch the rows of every table of schema cloud_data: only
-- tolvan_api, and row-level security keeps every row to its owner. Included
-- (psql \ir) by postgres-schema.sql and by the upgrades, inside their
-- transaction and after their tables, so that a table an upgrade adds is
-- guarded as the install guards it; a table it guarded already stays as it
-- was. Run by a superuser, never on its own.

SET ROLE tolvan_admin;

DO $$
DECLARE
    t text;
BEGIN
    FOR t IN SELECT c.relname FROM pg_class c
             WHERE c.relnamespace = 'cloud_data'::regnamespace AND c.relkind = 'r' ORDER BY c.relname LOOP
        EXECUTE format('REVOKE ALL ON cloud_data.%I FROM PUBLIC', t);
        EXECUTE format('GRANT SELECT, INSERT, UPDATE, DELETE ON cloud_data.%I TO tolvan_api', t);
        EXECUTE format('ALTER TABLE cloud_data.%I ENABLE ROW LEVEL SECURITY', t);
        EXECUTE format('ALTER TABLE cloud_data.%I FORCE ROW LEVEL SECURITY', t);
        IF NOT EXISTS (SELECT 1 FROM pg_policy p
                       WHERE p.polrelid = format('cloud_data.%I', t)::regclass AND p.polname = 'own_rows') THEN
            EXECUTE format('CREATE POLICY own_rows ON cloud_data.%I USING (owner = session_user) '
                           'WITH CHECK (owner = session_user)', t);
        END IF;
    END LOOP;
END
$$;

RESET ROLE;
