-- The part of a hosted project's auth side that backend/schema.sql and the local server rely on,
-- for a plain PostgreSQL: the roles anon and authenticated, the login role the server uses,
-- users with salted password hashes, sessions, single-use refresh tokens, and auth.uid().
-- Applied once by the cluster's superuser, before backend/schema.sql.

do $$
begin
  if not exists (select from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  -- The server logs in as this role and takes on anon or authenticated per request; it inherits
  -- nothing, so a data request can only ever act with the rights of the role it switched to.
  if not exists (select from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
end
$$;

grant anon, authenticated to authenticator;

create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;

create schema if not exists auth;
grant usage on schema auth to anon, authenticated, authenticator;

create table if not exists auth.users (
  id                 uuid primary key default gen_random_uuid(),
  email              text not null,
  encrypted_password text not null,
  created_at         timestamptz not null default now(),
  updated_at         timestamptz not null default now(),
  last_sign_in_at    timestamptz
);
create unique index if not exists users_email_key on auth.users (lower(email));

create table if not exists auth.sessions (
  id         uuid primary key default gen_random_uuid(),
  user_id    uuid not null references auth.users (id) on delete cascade,
  created_at timestamptz not null default now()
);
create index if not exists sessions_user_id_idx on auth.sessions (user_id);

-- Only a SHA-256 digest of each refresh token is kept, so a copy of this table signs nobody in.
create table if not exists auth.refresh_tokens (
  id          bigserial primary key,
  token_hash  text not null unique,
  session_id  uuid not null references auth.sessions (id) on delete cascade,
  user_id     uuid not null references auth.users (id) on delete cascade,
  revoked     boolean not null default false,
  created_at  timestamptz not null default now(),
  revoked_at  timestamptz
);
create index if not exists refresh_tokens_session_id_idx on auth.refresh_tokens (session_id);

grant select, insert, update, delete on auth.users, auth.sessions, auth.refresh_tokens to authenticator;
grant usage on sequence auth.refresh_tokens_id_seq to authenticator;
grant usage on schema extensions to authenticator;

-- The signed-in user's id, from the claims the server sets for the request's transaction.
create or replace function auth.uid() returns uuid
language sql stable
as $$
  select nullif(
    coalesce(
      nullif(current_setting('request.jwt.claim.sub', true), ''),
      nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'sub'
    ), '')::uuid
$$;

create or replace function auth.role() returns text
language sql stable
as $$
  select nullif(current_setting('request.jwt.claims', true), '')::jsonb ->> 'role'
$$;

-- Adds a user with a bcrypt hash of the password; returns the new id.
create or replace function auth.create_user(p_email text, p_password text) returns uuid
language sql
as $$
  insert into auth.users (email, encrypted_password)
  values (p_email, extensions.crypt(p_password, extensions.gen_salt('bf', 10)))
  returning id
$$;
revoke all on function auth.create_user(text, text) from public;
