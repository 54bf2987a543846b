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

  -- One or two finished entries on every day of this week up to today.
  for day_index in 0 .. 6 loop
    day_start := monday + make_interval(days => day_index);
    exit when day_start::date > today;
    insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds)
    values (uid, website, 'Website redesign', day_start + interval '9 hours',
            day_start + interval '9 hours' + interval '2 hours 15 minutes', 8100);
    if day_index % 2 = 0 then
      insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds)
      values (uid, mobile, 'Mobile app', day_start + interval '13 hours 30 minutes',
              day_start + interval '13 hours 30 minutes' + interval '1 hour 40 minutes', 6000);
    else
      insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds)
      values (uid, internal, 'Internal tools', day_start + interval '14 hours',
              day_start + interval '14 hours 45 minutes', 2700);
    end if;
  end loop;

  -- An evening session that runs past midnight: 22:00 to 01:30 the next day.
  cross_start := greatest(monday, date_trunc('day', now()) - interval '1 day') + interval '22 hours';
  insert into public.time_entries (user_id, project_id, description, start_time, end_time, duration_seconds)
  values (uid, website, 'Website redesign', cross_start, cross_start + interval '3 hours 30 minutes', 12600);
end
$$;
