function check_scan_code()
%CHECK_SCAN_CODE  scan_code on lines whose strings, transposes and brackets
%   a scanner can mistake: the comment each line starts (the first % that
%   scan_code counts as code) and the parts of each text split at ', '
%   where scan_code gives code at depth 0, as check_examples takes them.
% {line, its code, its comment}
comments = {
    'x = 1 % one',                      'x = 1 ',                   ' one'
    'x = ''a % b'' % c',                'x = ''a % b'' ',           ' c'
    'x = "it''s % here" % c',           'x = "it''s % here" ',      ' c'
    'x = ''it''''s % here'' % c',       'x = ''it''''s % here'' ',  ' c'
    'y = x'' % c',                      'y = x'' ',                 ' c'
    'y = x'''' % c',                    'y = x'''' ',               ' c'
    'y = x.'' % c',                     'y = x.'' ',                ' c'
    'y = [1 2]'' % c',                  'y = [1 2]'' ',             ' c'
    'y = x{1}'' % c',                   'y = x{1}'' ',              ' c'
    'y = [x ''%''] % c',                'y = [x ''%''] ',           ' c'
    'y = [x'' ''%''] % c',              'y = [x'' ''%''] ',         ' c'
    'y = "%" % c',                      'y = "%" ',                 ' c'
    'y = ''"%'' % c',                   'y = ''"%'' ',              ' c'
    'no comment',                       'no comment',               ''
};
% {text, its parts at ', '}
splits = {
    'a = 1, b = 2',                     {'a = 1', 'b = 2'}
    'z = {1, ''a, b''}, w = 2',         {'z = {1, ''a, b''}', 'w = 2'}
    'f(1, 2), g = [3, 4]',              {'f(1, 2)', 'g = [3, 4]'}
    'x = ''('', y = 1',                 {'x = ''(''', 'y = 1'}
    'x = a'', y = ''b, c''',            {'x = a''', 'y = ''b, c'''}
    's = "it''s, here", t',             {'s = "it''s, here"', 't'}
    'one part',                         {'one part'}
};
faults = {};
for k = 1:size(comments, 1)
    line = comments{k, 1};
    at = find(scan_code(line) & line == '%', 1);
    if isempty(at)
        at = numel(line) + 1;
    end
    code = line(1:at - 1);
    comment = line(at + 1:end);
    if isempty(comment)
        comment = '';
    end
    if ~strcmp(code, comments{k, 2}) || ~strcmp(comment, comments{k, 3})
        faults{end + 1} = sprintf('%s: code "%s", comment "%s"', line, code, comment); %#ok<AGROW>
    end
end
for k = 1:size(splits, 1)
    text = splits{k, 1};
    [code, depth] = scan_code(text);
    parts = {};
    from = 1;
    for at = strfind(text, ', ')
        if code(at) && depth(at) == 0
            parts{end + 1} = text(from:at - 1); %#ok<AGROW>
            from = at + 2;
        end
    end
    parts{end + 1} = text(from:end); %#ok<AGROW>
    if ~isequal(parts, splits{k, 2})
        faults{end + 1} = sprintf('%s: parts "%s"', text, strjoin(parts, '" "')); %#ok<AGROW>
    end
end
fprintf('%s\n', faults{:});
suite_assert(isempty(faults), '%d of %d lines scanned wrongly', numel(faults), ...
             size(comments, 1) + size(splits, 1));
fprintf('scan_code: %d lines scanned as written\n', size(comments, 1) + size(splits, 1));
end
