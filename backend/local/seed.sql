-- Demo account and data for the local stand-in. The caller sets tallyfern.demo_email and
-- tallyfern.demo_password for the session first (the password is generated per installation,
-- never built in) and the session's TimeZone to the user's, so "this week" is their week.
-- Running it again replaces the demo account and everything it owns.

do $$
declare
  demo_email    text := current_setting('tallyfern.demo_email');
  demo_password text := current_setting('tallyfern.demo_password');
  uid           uuid;
  acme          uuid;
  birch         uuid;
  website       uuid;
  mobile        uuid;
  internal      uuid;
  monday        timestamptz := date_trunc('week', now());
  today         date := current_date;
  day_index     int;
  day_start     timestamptz;
  cross_start   timestamptz;
  now_at        timestamptz := date_trunc('second', now());
  span          double precision;
  first_start   timestamptz;
  first_len     int;
  second_start  timestamptz;
  second_len    int;
begin
  if coalesce(demo_email, '') = '' or coalesce(demo_password, '') = '' then
    raise exception 'tallyfern.demo_email and tallyfern.demo_password must be set';
  end if;

  delete from auth.users where lower(email) = lower(demo_email);
  uid := auth.create_user(demo_email, demo_password);

  insert into public.profiles (id, default_rate) values (uid, 85);

  insert into public.clients (user_id, name) values (uid, 'Acme Studio') returning id into acme;
  insert into public.clients (user_id, name) values (uid, 'Birch & Co') returning id into birch;

  insert into public.projects (user_id, client_id, name, billable, rate, color, priority, progress, created_at)
  values (uid, acme, 'Website redesign', true, 120, '#4f46e5', 'P2', 'in_progress', now() - interval '30 days')
  returning id into website;
  insert into public.projects (user_id, client_id, name, billable, rate, color, priority, progress, created_at)
  values (uid, birch, 'Mobile app', true, 0, '#16a34a', 'P3', 'in_progress', now() - interval '20 days')
  returning id into mobile;
  insert into public.projects (user_id, client_id, name, billable, rate, color, priority, progress, created_at)
  values (uid, null, 'Internal tools', false, null, '#f59e0b', 'P3', 'not_started', now() - interval '10 days')
  returning id into internal;
  insert into public.projects (user_id, client_id, name, billable, rate, color, status, created_at)
  values (uid, acme, 'Old brochure', true, 95, '#64748b', 'inactive', now() - interval '90 days');

  -- Two finished entries on every day of this week up to today. Today's are shrunk to fit between
  -- midnight and a minute ago, so whenever the seed runs nothing lies in the future and what a
  -- caller adds just now is the latest.
  for day_index in 0 .. 6 loop
    day_start := monday + make_interval(days => day_index);
    exit when day_start::date > today;
    first_start := day_start + interval '9 hours';
    first_len := 8100;
    if day_index % 2 = 0 then
      second_start := day_start + interval '13 hours 30 minutes';
      second_len := 6000;
    else
      second_start := day_start + interval '14 hours';
      second_len := 2700;
    end if;
    if day_start::date = today then
      span := greatest(0, extract(epoch from now_at - day_start) - 60);
      first_start := date_trunc('second', day_start + make_interval(secs => span * 0.1));
      first_len := least(first_len, floor(span * 0.4)::int);
      second_start := date_trunc('second', day_start + make_interval(secs => span * 0.55));
      second_len := least(second_len, floor(span * 0.4)::int);
    end if;
    insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds)
    values (uid, website, 'Website redesign', first_start, first_start + make_interval(secs => first_len), first_len);
    if day_index % 2 = 0 then
      insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds)
      values (uid, mobile, 'Mobile app', second_start, second_start + make_interval(secs => second_len), second_len);
    else
      insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds)
      values (uid, internal, 'Internal tools', second_start, second_start + make_interval(secs => second_len),
              second_len);
    end if;
  end loop;

  -- An evening session that runs past midnight: yesterday 22:00 to 01:30 today, or to a minute
  -- ago when that is earlier. On a Monday it began last week.
  cross_start := date_trunc('day', now_at) - interval '1 day' + interval '22 hours';
  first_len := least(12600, floor(extract(epoch from now_at - cross_start))::int - 60);
  insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds)
  values (uid, website, 'Website redesign', cross_start, cross_start + make_interval(secs => first_len), first_len);
end
$$;
