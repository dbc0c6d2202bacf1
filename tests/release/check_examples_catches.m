function check_examples_catches(fixture)
%CHECK_EXAMPLES_CATCHES  check_examples on a fixture of good and faulty
%   examples (FIXTURE/README.md, FIXTURE/help): the good block passes, the
%   blocks marked as another test's are not run, and each faulty line gives its own fault.
release = tempname();
mkdir(release);
removes = onCleanup(@() rmdir(release));
report = evalc('try, check_examples(fixture, release); disp(''PASSED''), catch err, disp(err.message), end');
disp(report);
want = {
    'ok   README.md:3'
    'count is 2, the text shows = 3'
    'labels is 1 2 (uint32), the text shows = [1 2]'
    'shows count, the text gives no value for it'
    'y = 4: y is 4, the text shows = 5'
    'no error, the text shows "Filters should be of odd size."'
    'undefined_name_here: error "'
    'FAIL help fixture_help'
    'z = 2 + 2: z is 4, the text shows = 5'
};
suite_assert(isempty(strfind(report, 'PASSED')), 'check_examples passed a fixture full of faults');
for k = 1:numel(want)
    suite_assert(~isempty(strfind(report, want{k})), 'the report lacks "%s"', want{k});
end
suite_assert(isempty(strfind(report, 'skipped_as_marked')) && isempty(strfind(report, 'so_is_this')), ...
             'a block marked as read by another test was run');
suite_assert(~isempty(strfind(report, '3 examples run, 2 failed')), 'not 3 examples, 2 failing');
fprintf('check_examples: every fault of the fixture found\n');
end
