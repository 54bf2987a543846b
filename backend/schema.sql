-- Tallyfern's tables with row-level security: every query sees and changes only the signed-in
-- user's rows. Apply it unchanged to a hosted Supabase project (SQL editor, or psql), or let
-- scripts/local-backend apply it to the local stand-in. It relies only on auth.users, auth.uid()
-- and the roles anon and authenticated, which both provide.

create table if not exists public.clients (
  id         uuid primary key default gen_random_uuid(),
  user_id    uuid not null default auth.uid() references auth.users (id) on delete cascade,
  name       varchar(200) not null,
  status     varchar(200) not null default 'active',
  created_at timestamptz not null default now()
);

create table if not exists public.projects (
  id           uuid primary key default gen_random_uuid(),
  user_id      uuid not null default auth.uid() references auth.users (id) on delete cascade,
  client_id    uuid references public.clients (id) on delete set null,
  name         varchar(200) not null,
  billable     boolean not null default true,
  rate         numeric(12, 2),
  budget_hours numeric(12, 2),
  due_date     date,
  priority     varchar(200),
  progress     varchar(200),
  color        varchar(200),
  notes        varchar(10000),
  status       varchar(200) not null default 'active',
  created_at   timestamptz not null default now()
);

-- A new entry is running: end_time stays null until it is stopped.
create table if not exists public.time_entries (
  id               uuid primary key default gen_random_uuid(),
  user_id          uuid not null default auth.uid() references auth.users (id) on delete cascade,
  project_id       uuid references public.projects (id) on delete set null,
  description      varchar(10000),
  start_time       timestamptz not null default now(),
  end_time         timestamptz,
  duration_seconds integer not null default 0,
  billable         boolean not null default true,
  created_at       timestamptz not null default now()
);

create table if not exists public.profiles (
  id           uuid primary key references auth.users (id) on delete cascade,
  default_rate numeric(12, 2),
  created_at   timestamptz not null default now()
);

-- Length limits (a longer value is refused with 22001, value too long), also for tables made by
-- an earlier version of this file: there the first run checks the rows once; afterwards the
-- statements change nothing.
alter table public.clients
  alter column name type varchar(200),
  alter column status type varchar(200);
alter table public.projects
  alter column name type varchar(200),
  alter column priority type varchar(200),
  alter column progress type varchar(200),
  alter column color type varchar(200),
  alter column notes type varchar(10000),
  alter column status type varchar(200);
alter table public.time_entries
  alter column description type varchar(10000);

create index if not exists clients_user_id_idx on public.clients (user_id);
create index if not exists projects_user_id_idx on public.projects (user_id, created_at);
create index if not exists time_entries_user_start_idx on public.time_entries (user_id, start_time);
create index if not exists time_entries_user_end_idx on public.time_entries (user_id, end_time);

alter table public.clients enable row level security;
alter table public.projects enable row level security;
alter table public.time_entries enable row level security;
alter table public.profiles enable row level security;

-- Signed-in users work on their own rows; the publishable key alone reaches nothing.
revoke all on public.clients, public.projects, public.time_entries, public.profiles from anon;
grant select, insert, update, delete on public.clients, public.projects, public.time_entries
  to authenticated;
grant select, insert, update on public.profiles to authenticated;

drop policy if exists "own clients" on public.clients;
create policy "own clients" on public.clients
  for all to authenticated
  using (user_id = (select auth.uid()))
  with check (user_id = (select auth.uid()));

-- A row may refer only to the user's own client or project (the sub-selects run under the same
-- row-level security), so nobody can attach their rows to another user's.
drop policy if exists "own projects" on public.projects;
create policy "own projects" on public.projects
  for all to authenticated
  using (user_id = (select auth.uid()))
  with check (
    user_id = (select auth.uid())
    and (client_id is null or exists (select 1 from public.clients c where c.id = client_id))
  );

drop policy if exists "own time entries" on public.time_entries;
create policy "own time entries" on public.time_entries
  for all to authenticated
  using (user_id = (select auth.uid()))
  with check (
    user_id = (select auth.uid())
    and (project_id is null or exists (select 1 from public.projects p where p.id = project_id))
  );

drop policy if exists "own profile" on public.profiles;
create policy "own profile" on public.profiles
  for all to authenticated
  using (id = (select auth.uid()))
  with check (id = (select auth.uid()));
